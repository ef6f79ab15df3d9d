#pragma once
#include "ui/draw.h"
