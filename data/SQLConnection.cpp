#include "data/SQLConnection.h"
