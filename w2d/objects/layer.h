#pragma once
// The file's lists of layers and object nodes seen or written.
#include "w2d/stream/object.h"

class WT_Layer_List : public WT_Item_List {
public:
    WT_Layer_List() {}
    ~WT_Layer_List() { remove_all(); }
};

class WT_Object_Node_List : public WT_Item_List {
public:
    WT_Object_Node_List() {}
    ~WT_Object_Node_List() { remove_all(); }
};
