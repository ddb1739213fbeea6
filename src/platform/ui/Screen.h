// The main screen (declared with the application).
#pragma once
#include "platform/ui/Application.h"
