// Layers and object nodes: long form once per number, short forms after it, the node forms
// that count from the node in effect, the file's lists, resumed reads and bad operands.
#include <gtest/gtest.h>

#include "tests/support/ResidentMemory.h"
#include "tests/w2d/geometry/geometry_support.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/polyline.h"

using namespace w2d_test;
using namespace geometry_test;

namespace {

// Writes layers, object nodes and groups, compares the exact bytes, and reads streams back as
// short texts collected by definitions. The file's layer and node lists are the shared state
// behind the forms: a named definition goes out in full once, and later uses carry just a number.
// Nodes can also be written as a step from the node in effect, so the order of drawables matters
// in those tests. The last parts cover skipping, damaged operands, and how the lists behave when
// definitions repeat.
typedef std::vector<std::string> Texts;

std::string name_of(WT_String const& s)
{
    // A std::string must not be built from a null pointer, so a string without an ASCII form is
    // shown as an empty name.
    return s.ascii() ? s.ascii() : "";
}

// Layers and nodes a stream holds, as "L<number>:<name>" and "N<number>:<name>".
Texts definitions(std::string const& stream, Delivery const& delivery = deliveries()[2], WT_Result* end = nullptr)
{
    Texts out;
    Read_Log log = read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
        // The id has to be tested before the cast, because static_cast does not check the class at
        // run time. Objects of other kinds are passed over.
        if (object.object_id() == WT_Object::Layer_ID) {
            WT_Layer const& l = static_cast<WT_Layer&>(object);
            out.push_back("L" + std::to_string(l.layer_num()) + ":" + name_of(l.layer_name()));
        } else if (object.object_id() == WT_Object::Object_Node_ID) {
            WT_Object_Node const& n = static_cast<WT_Object_Node&>(object);
            out.push_back("N" + std::to_string(n.object_node_num()) + ":" + name_of(n.object_node_name()));
        }
    });
    // Callers that leave end out are not told how the read finished; they compare the texts alone.
    if (end)
        *end = log.end;
    return out;
}

std::string page(std::string const& body)
{
    // The header and the end marker let a handwritten body be read as a complete stream, one that
    // can finish with End_Marker_Reached.
    return "(W2D V06.00)" + body + "(EndOfDWF)";
}

// ---- layer forms ----

TEST(Layer, LongFormOnceThenTheNumber)
{
    auto body = [](WT_File& f) {
        WT_Layer walls(f, 3, "Walls");
        EXPECT_EQ(walls.serialize(f), WT_Result::Ok);
        // The first call entered the layer in the file's list, so this one needs only the number:
        // byte 0xAC and 3 in binary, "(Layer 3)" in text.
        EXPECT_EQ(walls.serialize(f), WT_Result::Ok);
    };
    EXPECT_EQ(write_bytes(body, true), "(Layer 3 Walls)\xAC\x03");
    EXPECT_EQ(write_bytes(body, false), "\r\n(Layer 3 Walls)\r\n(Layer 3)");
}

// Numbers 1 to 255 follow 0xAC as one byte. Larger ones put a zero byte first and then the number
// less 256 in 16 bits, low byte first: 300 - 256 = 44 gives 00 2C 00, and 65791 - 256 = 65535
// fills the field with FF FF.
struct Short_Case {
    int number;
    std::string bytes; // hex of the short form in a binary stream
};

class LayerShortForm : public ::testing::TestWithParam<Short_Case> {};

TEST_P(LayerShortForm, ReadsBackAsWritten)
{
    int const n = GetParam().number;
    std::string short_form;
    std::string stream = write_stream([&](WT_File& f) {
        WT_Layer layer(f, n, "X");
        layer.serialize(f);
        // The long form is already in the stream at this point, so cutting from here leaves just
        // what the second call adds.
        std::size_t before = stream_of(f).written.size();
        layer.serialize(f);
        short_form = stream_of(f).written.substr(before);
    });
    EXPECT_EQ(hex(short_form), GetParam().bytes);
    // The short form carries no name, so the second layer reads back with the same number and an
    // empty name, however the bytes are delivered.
    for (auto const& d : deliveries())
        EXPECT_EQ(definitions(stream, d), (Texts{"L" + std::to_string(n) + ":X", "L" + std::to_string(n) + ":"}))
            << d.name;
}

// Numbers the count byte cannot carry (0 is its escape, the top is 65,791) take the text form.
INSTANTIATE_TEST_SUITE_P(Layer, LayerShortForm,
                         ::testing::Values(Short_Case{1, "AC 01"}, Short_Case{255, "AC FF"},
                                           Short_Case{300, "AC 00 2C 00"}, Short_Case{65791, "AC 00 FF FF"},
                                           Short_Case{0, hex("(Layer 0)")}, Short_Case{65792, hex("(Layer 65792)")},
                                           Short_Case{-4, hex("(Layer -4)")}));

TEST(Layer, ShortFormReadKeepsANamelessCopyAtTheHead)
{
    // The handler runs for both layers. The first time the list must answer "Doors"; after the
    // short form, number 5 must lead to the newer entry with the empty name, although the named
    // one came earlier.
    Read_Log log = read_stream(page("(Layer 5 Doors)" + bytes_of({0xAC, 5})), deliveries()[2],
                               [](WT_Object& object, WT_File& file) {
                                   if (object.object_id() == WT_Object::Layer_ID) {
                                       EXPECT_EQ(name_of(file.layer_list().find_by_number(5)->layer_name()),
                                                 name_of(static_cast<WT_Layer&>(object).layer_name()));
                                   }
                               });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
}

TEST(Layer, EqualityByNumberThenIncarnationOrName)
{
    WT_File file;
    // b matches a in number and name, c only in number, d only in name. Each is built separately
    // and a and b have different incarnations, so their equality rests on the name.
    WT_Layer a(file, 3, "Walls"), b(file, 3, "Walls"), c(file, 3, "Doors"), d(file, 4, "Walls");
    WT_Layer a_copy(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a_copy == a);
    // A copy takes over the incarnation, while building a second layer from the same values gives
    // a new one.
    EXPECT_EQ(a_copy.incarnation(), a.incarnation());
    EXPECT_NE(a.incarnation(), b.incarnation());
}

TEST(Layer, SyncWritesOnlyAChange)
{
    std::string written = write_bytes([](WT_File& f) {
        f.desired_rendition().layer() = WT_Layer(f, 2, "A");
        WT_Logical_Point p[2] = {{0, 0}, {1, 1}};
        WT_Polyline(2, p, false).serialize(f);
        WT_Polyline(2, p, false).serialize(f);
        // An equal layer built anew has another incarnation but the same number and name, so it
        // must not count as a change and no second layer may appear.
        f.desired_rendition().layer() = WT_Layer(f, 2, "A");
        WT_Polyline(2, p, false).serialize(f);
    });
    // The layer appears once, before the first line. That line stores (0,0) and then a step of
    // (1,1). The later ones begin with FF FF FF FF, a step of (-1,-1), because they count from
    // (1,1), where the line before ended.
    EXPECT_EQ(hex(written), hex("(Layer 2 A)") + " 0C 00 00 00 00 01 00 01 00 0C FF FF FF FF 01 00 01 00 0C FF FF FF FF 01 00 01 00");
}

TEST(Layer, ListsAreNeverWritten)
{
    std::string written = write_bytes([](WT_File& f) {
        // The lists are the file's own record of definitions met so far. Asking one to serialize
        // itself must fail without leaving bytes behind.
        EXPECT_EQ(f.layer_list().serialize(f), WT_Result::Not_Supported);
        EXPECT_EQ(f.object_node_list().serialize(f), WT_Result::Not_Supported);
    });
    EXPECT_EQ(written, "");
}

// ---- object node forms ----

struct Node_Step {
    // The number the node is to have, not the step that is written; the step depends on the node
    // before it.
    int number;
    char const* name;
    std::string bytes; // hex of what this node adds to a binary stream
};

// Each node is set in the desired rendition and brought in by a drawable; the short forms
// count from the node in effect, whatever the node object remembers.
TEST(ObjectNode, ShortFormsCountFromTheNodeInEffect)
{
    // 7 is a 16-bit step from 0, 8 is one up and takes the single byte 0E, and 5 is -3, or FD FF.
    // The step to 40000 is 39995, too large for signed 16 bits, so 4E stores the number itself.
    // "Pipes" goes out in full the first time; when it returns after 9, a step of -7 is enough.
    // From -5 to -4 is also one up, yet it is expected as a full 32-bit number.
    std::vector<Node_Step> const steps = {
        {7, "", "6E 07 00"},     {8, "", "0E"},           {5, "", "6E FD FF"}, {40000, "", "4E 40 9C 00 00"},
        {40001, "", "0E"},       {2, "Pipes", hex("(Node 2 Pipes)")}, {9, "", "6E 07 00"},
        {2, "Pipes", "6E F9 FF"}, {-5, "", "6E F9 FF"}, {-4, "", "4E FC FF FF FF"}};
    WT_Logical_Point p[1] = {{0, 0}};
    std::string expected;
    std::string stream = write_stream([&](WT_File& f) {
        for (Node_Step const& s : steps) {
            // A node built from the file has previous number -1: the stream decides the form.
            f.desired_rendition().object_node() = WT_Object_Node(f, s.number, s.name);
            std::size_t before = stream_of(f).written.size();
            WT_Polyline(1, p, false).serialize(f);
            // A drawable may still be held back, and its bytes have to be in the stream before the
            // length is compared.
            f.flush_delayed_drawable();
            std::string added = stream_of(f).written.substr(before);
            // The last six bytes belong to the one-point line; what stands before them was added
            // by the node.
            EXPECT_EQ(hex(added.substr(0, added.size() - 6)), s.bytes) << s.number;
        }
    });
    Texts expect;
    // The hex of '(' is 28, so expected bytes starting with '2' mark the long text form, the only
    // one here that carries a name. The others read back with an empty one.
    for (Node_Step const& s : steps)
        expect.push_back("N" + std::to_string(s.number) + ":" + (s.bytes[0] == '2' ? s.name : ""));
    for (auto const& d : deliveries())
        EXPECT_EQ(definitions(stream, d), expect) << d.name;
}

TEST(ObjectNode, AssignedNodesReadBackAsWritten)
{
    // The desired node's previous number follows its assignments, not the stream.
    std::string stream = write_stream([&](WT_File& f) {
        WT_Logical_Point p[1] = {{0, 0}};
        // Node 10 is assigned but no drawable brings it into the stream, so 4 is still in effect
        // when 11 is written. Writing 11 as "one up" from 10 would make a reader arrive at 4 + 1 =
        // 5.
        for (int n : {4, 10, 11, 3}) {
            f.desired_rendition().object_node() = WT_Object_Node(f, n, "");
            if (n == 10)
                continue; // never written
            WT_Polyline(1, p, false).serialize(f);
        }
    });
    EXPECT_EQ(definitions(stream), (Texts{"N4:", "N11:", "N3:"}));
}

TEST(ObjectNode, AsciiShortFormAndOldTargets)
{
    EXPECT_EQ(write_bytes([](WT_File& f) { WT_Object_Node(f, 6, "").serialize(f); }, false), "\r\n(Node 6)");
    // For target version 599 the node is dropped silently: the call answers Ok, so a caller needs
    // no special case, and no bytes are written.
    std::string old = write_bytes(
        [](WT_File& f) { EXPECT_EQ(WT_Object_Node(f, 6, "Six").serialize(f), WT_Result::Ok); }, true, 599);
    EXPECT_EQ(old, "");
}

TEST(ObjectNode, EmptyNameWithUnknownNumberStaysOutOfTheList)
{
    write_bytes([](WT_File& f) {
        // With neither a name nor an earlier definition there is nothing to remember, so the
        // number is written but number 6 stays unknown to the list.
        WT_Object_Node(f, 6, "").serialize(f);
        EXPECT_EQ(f.object_node_list().find_by_number(6), nullptr);
        WT_Object_Node(f, 6, "Six").serialize(f);
        // ASSERT leaves only the lambda, not the whole test, but that is enough to keep the
        // comparison below from passing on two null results.
        ASSERT_NE(f.object_node_list().find_by_number(6), nullptr);
        EXPECT_EQ(f.object_node_list().find_by_name(WT_String("Six")), f.object_node_list().find_by_number(6));
    });
}

TEST(ObjectNode, ReadingRelativeForms)
{
    // After 7, 0E adds one and gives 8. 'n' with FD FF adds -3 and gives 5. 'N' is not relative:
    // 01 01 00 00 is the number 257 itself.
    EXPECT_EQ(definitions(page("(Node 7 Seven)" + bytes_of({0x0E, 'n', 0xFD, 0xFF, 'N', 1, 1, 0, 0}))),
              (Texts{"N7:Seven", "N8:", "N5:", "N257:"}));
}

TEST(ObjectNode, FindByNameAndNextNumber)
{
    WT_File file;
    WT_Object_Node_List& list = file.object_node_list();
    EXPECT_EQ(list.find_by_name(WT_String("A")), nullptr);
    // An empty list starts numbering at 0; otherwise the next number is one above the highest in
    // use, here 5 + 1 = 6 at the end.
    EXPECT_EQ(list.next_free_number(), 0);
    list.add(WT_Object_Node(file, 5, ""));
    list.add(WT_Object_Node(file, 4, "A"));
    list.add(WT_Object_Node(file, 4, "B"));
    // A nameless entry is in the list, but an empty name must not find it. The next check shows
    // that names are compared with regard to case.
    EXPECT_EQ(list.find_by_name(WT_String("")), nullptr);
    EXPECT_EQ(list.find_by_name(WT_String("a")), nullptr);
    // Two entries have number 4, and the one added last is the one found.
    EXPECT_EQ(name_of(list.find_by_number(4)->object_node_name()), "B");
    EXPECT_EQ(list.next_free_number(), 6);
}

TEST(ObjectNode, CopiesAndAssignmentsKeepPreviousNumbers)
{
    WT_File file;
    WT_Object_Node a(file, 3, "A");
    EXPECT_EQ(a.previous_number(), -1);
    WT_Object_Node b(a);
    EXPECT_EQ(b.previous_number(), -1);
    EXPECT_TRUE(b == a);
    WT_Object_Node c(file, 9, "C");
    // Assignment replaces number and name but keeps the number c had until now as its previous
    // one, 9. Copy construction above has no such past and leaves -1.
    c = a;
    EXPECT_EQ(c.previous_number(), 9);
    EXPECT_EQ(c.object_node_num(), 3);
    EXPECT_FALSE(WT_Object_Node(file, 3, "A") == WT_Object_Node(file, 4, "A"));
    EXPECT_TRUE(WT_Object_Node(file, 3, "A") == WT_Object_Node(file, 3, "A"));
}

// ---- groups, the older form of nodes ----

struct Group_Case {
    char const* name;
    std::string body;
    // One text per group opcode in the body, ends included, written as "<number>:<name>".
    Texts in_effect; // the node in effect after each group
};

class Groups : public ::testing::TestWithParam<std::tuple<Group_Case, Delivery>> {};

TEST_P(Groups, BecomeTheNodesOfTheirNames)
{
    Texts got;
    Read_Log log = read_stream("(DWF V00.55)" + std::get<0>(GetParam()).body + "(EndOfDWF)", std::get<1>(GetParam()),
                               [&](WT_Object& object, WT_File& file) {
                                   // Only groups are recorded; an entry for the header or the end
                                   // marker would shift the comparison.
                                   if (object.object_id() != WT_Object::Group_Begin_ID &&
                                       object.object_id() != WT_Object::Group_End_ID)
                                       return;
                                   // The node is taken from the file's rendition, since that is
                                   // where a group opcode takes effect.
                                   WT_Object_Node const& n =
                                       static_cast<WT_Attribute_State const&>(file.rendition()).object_node();
                                   got.push_back(std::to_string(n.object_node_num()) + ":" + name_of(n.object_node_name()));
                               });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(got, std::get<0>(GetParam()).in_effect);
}

// Names get numbers in the order they first appear: Walls 0, Doors 1, and Walls is 0 again when it
// returns. A GroupEnd keeps the node in effect. If one comes before any begin, it uses up number 0
// for a nameless node, and Walls becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Definitions, Groups,
    ::testing::Combine(
        ::testing::Values(Group_Case{"names_numbered_when_first_seen",
                                     "(GroupBegin Walls)(GroupEnd)(GroupBegin Doors)(GroupBegin Walls)",
                                     {"0:Walls", "0:Walls", "1:Doors", "0:Walls"}},
                          Group_Case{"end_first_makes_a_nameless_node_0", "(GroupEnd)(GroupBegin Walls)",
                                     {"0:", "1:Walls"}}),
        ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Group_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(Definitions, GroupsAreWrittenOnlyForOldTargets)
{
    WT_Group_Begin walls(WT_String("Walls"));
    // For the current target a group is a usage error and not silently dropped, so the caller
    // learns that nodes have to be used instead.
    std::string now = write_bytes([&](WT_File& f) {
        EXPECT_EQ(walls.serialize(f), WT_Result::Bad_Usage);
        EXPECT_EQ(WT_Group_End().serialize(f), WT_Result::Bad_Usage);
    });
    EXPECT_EQ(now, "");
    std::string old = write_bytes(
        [&](WT_File& f) {
            EXPECT_EQ(walls.serialize(f), WT_Result::Ok);
            EXPECT_EQ(WT_Group_End().serialize(f), WT_Result::Ok);
        },
        true, 599);
    EXPECT_EQ(old, "(GroupBegin Walls)(GroupEnd)");
    // The written bytes hold only the two groups, so the old header and an end marker are added to
    // make a whole stream.
    write_w2d_seed("group_begin_end", "(DWF V00.55)" + old + "(EndOfDWF)");
}

// ---- skipping and bad operands ----

struct Skip_Case {
    char const* name;
    // The complete opcode, because the opcode is read from these bytes before the rest is skipped.
    std::string operands;
};

class DefinitionSkip : public ::testing::TestWithParam<std::tuple<Skip_Case, Delivery>> {};

TEST_P(DefinitionSkip, LeavesTheNextOpcodeNext)
{
    // The 'F' stands directly behind the operands. Skipping one byte too few or too many would
    // make something else come out as the next opcode.
    Bare_Reader reader(std::get<0>(GetParam()).operands + "F", std::get<1>(GetParam()));
    WT_Opcode opcode;
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    WT_Layer layer;
    WT_Object_Node node;
    // The cast gives both branches the common type WT_Object, which the two classes would not have
    // on their own.
    WT_Object& object = opcode.token()[0] == 0xAC || opcode.token_is("(Layer") ? static_cast<WT_Object&>(layer) : node;
    // A skip cut short by the delivery answers Need_More_Data and is called again on the same
    // object, which lets it continue where it stopped.
    ASSERT_EQ(reader.run([&] { return object.skip_operands(opcode, reader.file); }), WT_Result::Ok);
    WT_Opcode next;
    ASSERT_EQ(reader.next_opcode(next), WT_Result::Ok);
    EXPECT_EQ(next.token()[0], 'F');
}

// The binary forms differ in how much follows the opcode: one byte for a plain layer, three after
// the zero escape, none for 0E, two for 'n' and four for 'N'. The text forms end at their closing
// parenthesis, also when a quoted name contains a space.
INSTANTIATE_TEST_SUITE_P(
    Definitions, DefinitionSkip,
    ::testing::Combine(::testing::Values(Skip_Case{"layer_byte", bytes_of({0xAC, 7})},
                                         Skip_Case{"layer_escape", bytes_of({0xAC, 0, 1, 2})},
                                         Skip_Case{"layer_text", "(Layer 12 \"Long name\")"},
                                         Skip_Case{"node_next", bytes_of({0x0E})},
                                         Skip_Case{"node_16", bytes_of({'n', 1, 2})},
                                         Skip_Case{"node_32", bytes_of({'N', 1, 2, 3, 4})},
                                         Skip_Case{"node_text", "(Node 3 Pipes)"}),
                       ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Skip_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(Definitions, ResumedLongFormsKeepTheirNames)
{
    std::string stream = write_stream([](WT_File& f) {
        WT_Layer(f, 12, "Long layer name").serialize(f);
        WT_Object_Node(f, 3, "Pipes and valves").serialize(f);
        // The constructor receives no length, so the closing 0 is what ends the name.
        char16_t const unicode[] = {0x41, 0x3A9, 0};
        WT_Layer(f, 13, unicode).serialize(f);
    });
    for (auto const& d : deliveries()) {
        WT_Result end;
        Texts got = definitions(stream, d, &end);
        // Checked with ASSERT because the lines below index into got. The third layer, whose name
        // is not plain ASCII, is covered by this count and by the end result, not by its text.
        ASSERT_EQ(got.size(), 3u) << d.name;
        EXPECT_EQ(got[0], "L12:Long layer name");
        EXPECT_EQ(got[1], "N3:Pipes and valves");
        EXPECT_EQ(end, WT_Result::End_Marker_Reached);
    }
}

struct Bad_Case {
    char const* name;
    std::string body;
    // How the whole read finishes, whatever was read before the damage.
    WT_Result end;
};

class BadDefinitions : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(BadDefinitions, EndTheReadWithAResult)
{
    // No end marker is added, so a reader that passes over the damage cannot finish with
    // End_Marker_Reached by accident.
    std::string stream = "(W2D V06.00)" + GetParam().body;
    for (auto const& d : deliveries()) {
        WT_Result end;
        definitions(stream, d, &end);
        EXPECT_EQ(end, GetParam().end) << d.name;
    }
}

// Three bodies stop inside their operands: the escape lacks its second byte, the 32-bit node has
// two of four bytes, and the text lacks its parenthesis. The last one is complete but has a name
// where the number belongs, so it is corrupt and not merely short.
INSTANTIATE_TEST_SUITE_P(Definitions, BadDefinitions,
                         ::testing::Values(Bad_Case{"truncated_layer_escape", bytes_of({0xAC, 0, 1}), WT_Result::End_Of_Stream},
                                           Bad_Case{"truncated_node_32", bytes_of({'N', 1, 2}), WT_Result::End_Of_Stream},
                                           Bad_Case{"unclosed_layer", "(Layer 4 Walls", WT_Result::End_Of_Stream},
                                           Bad_Case{"layer_without_number", "(Layer Walls)", WT_Result::Corrupt_Data}),
                         [](::testing::TestParamInfo<Bad_Case> const& info) { return std::string(info.param.name); });

TEST(Definitions, EachFormSeedsTheFuzzer)
{
    write_w2d_seed("layer_long", write_stream([](WT_File& f) { WT_Layer(f, 3, "Walls").serialize(f); }));
    // The short forms stand here without any long form before them. The escaped bytes 01 00 mean
    // layer 1 + 256 = 257.
    write_w2d_seed("layer_short", page(bytes_of({0xAC, 0, 1, 0}) + "(Layer 3)"));
    write_w2d_seed("node_long", write_stream([](WT_File& f) { WT_Object_Node(f, 3, "Pipes").serialize(f); }));
    write_w2d_seed("node_short", page(bytes_of({0x0E, 'n', 0xFD, 0xFF, 'N', 1, 1, 0, 0}) + "(Node 4)"));
}

} // namespace

namespace {

// Number and name of every entry, newest first.
template <class T, WT_Integer32 (T::*Number)() const, WT_String const& (T::*Name)() const>
Texts entries(WT_Item_List const& list)
{
    Texts out;
    // Walks from the head, where new entries are put. The cast is unchecked, so T must be the type
    // the list holds.
    for (WT_Item* item = list.head(); item; item = item->next())
        out.push_back(std::to_string((static_cast<T*>(item)->*Number)()) + ":" + name_of((static_cast<T*>(item)->*Name)()));
    return out;
}

} // namespace

// A definition met again replaces its older entry; the newest of each number (and name)
// is still the one found.
TEST(DefinitionLists, ARepeatedDefinitionKeepsOneEntry)
{
    WT_File file;
    WT_Layer_List& layers = file.layer_list();
    // After the third add the list is 1:C, 2:B, 1:A. Adding 1:A again removes the old one at the
    // tail and puts the new one in front, and 2:B then does the same. The last 1:A is taken out of
    // the middle, which leaves 1:A, 2:B, 1:C. 1:C stays because its name differs.
    for (auto const& d : {std::make_pair(1, "A"), {2, "B"}, {1, "C"}, {1, "A"}, {2, "B"}, {1, "A"}})
        layers.add(WT_Layer(file, d.first, d.second));
    EXPECT_EQ((entries<WT_Layer, &WT_Layer::layer_num, &WT_Layer::layer_name>(layers)), (Texts{"1:A", "2:B", "1:C"}));
    EXPECT_EQ(name_of(layers.find_by_number(1)->layer_name()), "A");
    // Entries were removed from the end on the way, so the tail must have moved along; it has to
    // be the third and last entry.
    EXPECT_EQ(layers.tail(), layers.find_by_number(1)->next()->next());

    WT_Object_Node_List& nodes = file.object_node_list();
    for (auto const& d : {std::make_pair(4, "A"), {4, "B"}, {5, "A"}, {4, "A"}})
        nodes.add(WT_Object_Node(file, d.first, d.second));
    EXPECT_EQ((entries<WT_Object_Node, &WT_Object_Node::object_node_num, &WT_Object_Node::object_node_name>(nodes)),
              (Texts{"4:A", "5:A", "4:B"}));
    // Both 4 and 5 carry the name "A". Node 4 was added again last, so it is the one the name
    // leads to.
    EXPECT_EQ(nodes.find_by_name(WT_String("A")), nodes.find_by_number(4));
    EXPECT_EQ(nodes.next_free_number(), 6);
}

// A million short layer and node switches: the file's lists keep one entry per definition,
// so memory stays far below one copy per opcode.
TEST(DefinitionLists, AMillionSwitchesReadInBoundedMemory)
{
    std::string body = "(Layer 1 Walls)(Layer 2 Doors)(Node 1 Frame)(Node 2 Glass)";
    // Each round switches layer and node twice, which gives 250,000 * 4 = 1,000,000 short forms on
    // top of the four definitions above.
    for (int i = 0; i < 250000; ++i)
        body += bytes_of({0xAC, 1, 0xAC, 2, 'N', 1, 0, 0, 0, 'N', 2, 0, 0, 0});
    Memory_Reader reader(page(body), Delivery{"all", 0, false}, false);
    // Taken after the reader exists, so the input itself is not counted as growth. The value is in
    // KB.
    long const before = static_cast<long>(tsf_test::residentBytes() / 1024);
    WT_Result result;
    int objects = 0;
    while ((result = reader.file.process_next_object()) == WT_Result::Ok)
        ++objects;
    long const growth = static_cast<long>(tsf_test::residentBytes() / 1024) - before;
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    EXPECT_GT(objects, 1000000);
    // Numbers 1 and 2 each keep a named entry from the long form and one nameless entry from the
    // short forms, which makes four. The node list comes to four in the same way.
    EXPECT_EQ(reader.file.layer_list().count(), 4);
    EXPECT_EQ(reader.file.object_node_list().count(), 4);
    EXPECT_EQ(name_of(reader.file.layer_list().find_by_number(1)->layer_name()), "");
    // One copy per opcode took well over 100 MB.
    EXPECT_LT(growth, 48 * 1024) << growth << " KB";
}
