// Moved to the window layer.
#pragma once
#include "ui/window_ops.h"
