#pragma once

#include "Toast.h"

// No indicator and no toast left over from an earlier case.
inline void resetToast()
{
    Toast::instance()->showProgress(0, {});
    Toast::instance()->dismissLoading();
}
