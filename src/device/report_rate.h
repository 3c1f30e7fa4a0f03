#pragma once
// The report rates live with the value rules in the settings store.
#include "store/report_rate.h"
