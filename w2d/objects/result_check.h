#pragma once
// Returns from the enclosing function with the result of expr unless it is Ok.
#include "w2d/stream/result.h"

#define WT_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        WT_Result wt_try_result_ = (expr);                                                                             \
        if (wt_try_result_ != WT_Result::Ok)                                                                           \
            return wt_try_result_;                                                                                     \
    } while (0)
