#include "book/QBCompare.h"
