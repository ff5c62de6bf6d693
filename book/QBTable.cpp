#include "book/QBTable.h"
