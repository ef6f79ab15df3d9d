#pragma once
#include "songfiles/format.h"
#include "ui/window.h"
