#include "book/QBFile.h"
