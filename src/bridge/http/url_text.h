#pragma once
// URLs in log lines and messages go through the one redaction helper of the common layer (which the
// logger also applies to every line); this header only forwards to it.

#include "common/redaction.h"
