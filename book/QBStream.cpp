#include "book/QBStream.h"
