#include "data/Field.h"
