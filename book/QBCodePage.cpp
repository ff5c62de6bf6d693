#include "book/QBCodePage.h"
