/*
 * Checks that font bytes added under a name are found by that name, come ahead of an installed
 * face and stop being found once removed. The DejaVu Sans Mono file serves as the added face,
 * because fixed_pitch can then tell from two text widths which face was measured. Every successful
 * add is paired with a remove, since the added faces are shared with the system measurer and would
 * otherwise affect later tests.
 */
#include "platform/gdi/private_faces.h"
#include "platform/gdi/text_measure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/gdi/font_width.h"

namespace {

const char* const kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Returns an empty vector when the file cannot be opened.
std::vector<char> file_bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using gdi_test::width_in;

// Four narrow letters are as wide as four broad ones in a monospaced face, while in DejaVu Sans
// they differ.
bool fixed_pitch(const char16_t* face) { return width_in(face, u"iiii") == width_in(face, u"WWWW"); }

// A monospaced face added under a proportional face's name takes its place until removed.
TEST(Private_Faces, AddedFaceComesAheadOfInstalledOnesUntilRemoved)
{
    const std::vector<char> mono = file_bytes(kMonoFile);
    ASSERT_FALSE(mono.empty());
    EXPECT_FALSE(fixed_pitch(u"DejaVu Sans")); // also fills the measurer's cache

    const gdi::Private_Face face = gdi::add_private_face(u"DejaVu Sans", mono.data(), mono.size());
    ASSERT_NE(face, 0u);
    EXPECT_TRUE(fixed_pitch(u"DejaVu Sans"));
    // Face names are matched without regard to case.
    EXPECT_TRUE(fixed_pitch(u"dejavu SANS"));

    gdi::Logical_Font kept;
    kept.height = 2048;
    const std::u16string name = u"DejaVu Sans";
    name.copy(kept.face_name, name.size());
    // Made while the private face is in effect and kept past its removal for the last check.
    auto made_before = gdi::system_text_measurer().create_font(kept);
    ASSERT_TRUE(made_before);

    EXPECT_TRUE(gdi::remove_private_face(face));
    EXPECT_FALSE(fixed_pitch(u"DejaVu Sans"));
    // A font made while the face was there still measures with it.
    gdi::Text_Extent i4, w4;
    ASSERT_TRUE(made_before->text_extent(u"iiii", 4, i4));
    ASSERT_TRUE(made_before->text_extent(u"WWWW", 4, w4));
    EXPECT_EQ(i4.cx, w4.cx);
}

TEST(Private_Faces, FaceUnderANewNameIsFoundByIt)
{
    const std::vector<char> mono = file_bytes(kMonoFile);
    const gdi::Private_Face face = gdi::add_private_face(u"Embedded Test Face", mono.data(), mono.size());
    ASSERT_NE(face, 0u);
    EXPECT_TRUE(fixed_pitch(u"Embedded Test Face"));
    EXPECT_TRUE(gdi::remove_private_face(face));
}

// A refused add returns 0, which is also not a handle that can be removed.
TEST(Private_Faces, BadInputAddsNothing)
{
    const std::vector<char> mono = file_bytes(kMonoFile);
    const char garbage[] = "not a font at all, just some bytes";
    EXPECT_EQ(gdi::add_private_face(u"Garbage", garbage, sizeof garbage), 0u);
    // The first 64 bytes start like a real font but lack the tables that follow.
    EXPECT_EQ(gdi::add_private_face(u"Cut", mono.data(), 64), 0u);
    EXPECT_EQ(gdi::add_private_face(u"", mono.data(), mono.size()), 0u);
    EXPECT_EQ(gdi::add_private_face(nullptr, mono.data(), mono.size()), 0u);
    EXPECT_EQ(gdi::add_private_face(u"Empty", nullptr, 0), 0u);
    EXPECT_FALSE(gdi::remove_private_face(0));
    const gdi::Private_Face face = gdi::add_private_face(u"Twice", mono.data(), mono.size());
    ASSERT_NE(face, 0u);
    EXPECT_TRUE(gdi::remove_private_face(face));
    // The first removal used up the handle.
    EXPECT_FALSE(gdi::remove_private_face(face));
}

} // namespace
