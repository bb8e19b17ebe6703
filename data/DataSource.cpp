#include "data/DataSource.h"
