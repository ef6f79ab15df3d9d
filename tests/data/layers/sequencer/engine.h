#pragma once
#include "devlink/link.h"
