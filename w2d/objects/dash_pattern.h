#pragma once
// The file's list of user dash patterns seen or written.
#include "w2d/stream/object.h"

class WT_Dash_Pattern_List : public WT_Item_List {
public:
    WT_Dash_Pattern_List() {}
    ~WT_Dash_Pattern_List() { remove_all(); }
};
