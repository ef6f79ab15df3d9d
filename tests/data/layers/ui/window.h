#pragma once
#include "driver/driver.h"
#include <vector>
