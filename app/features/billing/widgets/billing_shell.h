// The billing pages' frame is the page kit's `MeetingsShell`.
#pragma once

#include "features/shared/widgets/meetings_shell.h"
