#include "boundary/json_value.h"
