#pragma once
// The sensor table lives with the value rules in the settings store.
#include "store/sensor_table.h"
