#include "data/SimpleDataSet.h"
