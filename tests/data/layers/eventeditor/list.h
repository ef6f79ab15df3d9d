#pragma once
#include "songeditor/grid.h"
