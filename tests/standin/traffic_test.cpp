#include "standin_probe.h"
