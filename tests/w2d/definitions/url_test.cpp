// URLs: each entry in full once per stream and by its index afterwards, the lookup lists of
// both renditions, the old one-address form, and malformed input.
#include <gtest/gtest.h>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/objects/url.h"
#include "w2d/stream/file.h"

using namespace w2d_defs_test;

namespace {

// The index comes last here so that it can be left out; the WT_URL_Item constructor takes it
// first. add_url_optimized replaces it anyway, so it matters only to tests that add items
// directly.
WT_URL_Item item(char const* address, char const* name, WT_Integer32 index = 0)
{
    return WT_URL_Item(index, WT_String(address), WT_String(name));
}

// "index address name" per entry, "|" between entries.
std::string entries(WT_URL_List const& list)
{
    std::string text;
    // The list links its entries through the WT_Item base, so each link is cast back to
    // WT_URL_Item. The cast is unchecked and relies on the list holding nothing else.
    for (WT_Item* link = list.head(); link; link = link->next()) {
        WT_URL_Item const* entry = static_cast<WT_URL_Item*>(link);
        // Text is empty only before the first entry, since even an entry with empty strings adds
        // its index and two spaces. An empty friendly name therefore shows as a trailing space.
        if (!text.empty())
            text += "|";
        text += std::to_string(entry->index()) + " " + text_of(entry->address()) + " " + text_of(entry->friendly_name());
    }
    return text;
}

// Indexes are handed out per file in order of adding: A gets 0, B gets 1, and A in the second URL
// finds its 0 again. The form depends on what the file has already written: the same URL object
// first gives (0 A N) and later a bare 0.
TEST(URL, EntryInFullOnceThenByIndex)
{
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        WT_URL first;
        first.add_url_optimized(item("A", "N"), file);
        WT_URL other;
        other.add_url_optimized(item("B", "M"), file);
        other.add_url_optimized(item("A", "N"), file);
        EXPECT_EQ(first.serialize(file), WT_Result::Ok);
        EXPECT_EQ(other.serialize(file), WT_Result::Ok);
        EXPECT_EQ(first.serialize(file), WT_Result::Ok);
    });
    EXPECT_EQ(bytes, "(URL (0 A N))(URL (1 B M) 0)(URL 0)");
}

// The indexes 7 and 9 passed in are dropped: the first entry gets 0, and the equal second one is
// found in the lookup list and shares it.
TEST(URL, EqualEntriesShareOneIndexAndOneLookupEntry)
{
    w2d_test::write_bytes([](WT_File& file) {
        WT_URL one, two;
        one.add_url_optimized(item("http://x", "X", 7), file);
        two.add_url_optimized(item("http://x", "X", 9), file);
        EXPECT_EQ(entries(one.url_list()), "0 http://x X");
        EXPECT_EQ(entries(two.url_list()), "0 http://x X");
        EXPECT_EQ(file.desired_rendition().url_lookup_list().count(), 1);
        // Sharing an entry does not make two URLs the same one; each takes its own incarnation.
        EXPECT_NE(one.incarnation(), two.incarnation());
    });
}

// add_url keeps the given index 5 and does not enter the item in the lookup list of the file. With
// no record that it was written, a second write cannot shorten it to a bare 5. A URL without
// entries is still written, as a bare opcode.
TEST(URL, EntryOutsideTheLookupListIsAlwaysWrittenInFull)
{
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        WT_URL url;
        url.add_url(5, WT_String("A"), WT_String("N"));
        url.serialize(file);
        url.serialize(file);
        WT_URL().serialize(file);
    });
    EXPECT_EQ(bytes, "(URL (5 A N))(URL (5 A N))(URL)");
}

// The last argument, 36, is the target version. That form has room for one address, so the index,
// the friendly name and the second entry are all lost.
TEST(URL, OldTargetWritesTheFirstAddressAlone)
{
    std::string bytes = w2d_test::write_bytes(
        [](WT_File& file) {
            WT_URL url;
            url.add_url(0, WT_String("A"), WT_String("N"));
            url.add_url(1, WT_String("B"), WT_String("M"));
            url.serialize(file);
        },
        true, 36);
    EXPECT_EQ(bytes, "(URL A)");
}

// All three URLs draw on one file, so equal items carry equal indexes and only the order sets c
// apart from a.
TEST(URL, EqualityByEntriesInOrder)
{
    WT_File file;
    WT_URL a, b, c;
    a.add_url_optimized(item("A", "N"), file);
    a.add_url_optimized(item("B", "M"), file);
    b.add_url_optimized(item("A", "N"), file);
    b.add_url_optimized(item("B", "M"), file);
    c.add_url_optimized(item("B", "M"), file);
    c.add_url_optimized(item("A", "N"), file);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

TEST(URL, UrlsWithoutIdentityAreComparedByTheirEntries)
{
    // Two URLs that never took an incarnation share -1; each is still written when set.
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        file.desired_rendition().url() = WT_URL(item("A", "N", 1));
        file.desired_rendition().sync(file, WT_Attribute_State::URL_Bit);
        file.desired_rendition().url() = WT_URL(item("B", "M", 2));
        file.desired_rendition().sync(file, WT_Attribute_State::URL_Bit);
        // A fresh object, but its entries equal those of the URL just written, so this sync adds
        // nothing and the output holds two URLs, not three.
        file.desired_rendition().url() = WT_URL(item("B", "M", 2));
        file.desired_rendition().sync(file, WT_Attribute_State::URL_Bit);
    });
    EXPECT_EQ(bytes, "(URL (1 A N))(URL (2 B M))");
}

class URLRoundTrip : public ::testing::TestWithParam<Trip> {};

// The middle URL repeats an entry of the first, and the last is the first again, so after the
// first URL only bare indexes are written. The spaces in the first address and name must survive
// both output forms.
TEST_P(URLRoundTrip, EntriesComeBackAndBareIndexesResolve)
{
    std::string stream = w2d_test::write_stream(
        [](WT_File& file) {
            WT_URL first;
            first.add_url_optimized(item("http://a.example/x y", "First link"), file);
            first.add_url_optimized(item("file.dwf", ""), file);
            WT_URL second;
            second.add_url_optimized(item("file.dwf", ""), file);
            // Each URL differs from the one set before it, so all three syncs write; setting the
            // first URL twice in a row would write it once.
            for (WT_URL const* url : {&first, &second, &first}) {
                file.desired_rendition().url() = *url;
                file.desired_rendition().sync(file, WT_Attribute_State::URL_Bit);
            }
        },
        GetParam().binary);
    w2d_test::write_w2d_seed(std::string("url_") + (GetParam().binary ? "binary" : "ascii"), stream);

    Read_Back<WT_URL> back = read_back<WT_URL>(stream, GetParam().delivery, [](WT_File& file) {
        return std::to_string(file.rendition().url_lookup_list().count()) + ":" + entries(file.rendition().url().url_list());
    });
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 3u);
    EXPECT_EQ(entries(back.objects[0].url_list()), "0 http://a.example/x y First link|1 file.dwf ");
    // An entry resolved from a bare index comes back with its address and name but with index -1;
    // only one read in full keeps its number.
    EXPECT_EQ(entries(back.objects[1].url_list()), "-1 file.dwf ");
    EXPECT_EQ(entries(back.objects[2].url_list()), "-1 http://a.example/x y First link|-1 file.dwf ");
    // The lookup list holds 2 entries although five were read across the three URLs: resolving a
    // bare index adds none.
    EXPECT_EQ(back.rendition, "2:-1 http://a.example/x y First link|-1 file.dwf ");
}

INSTANTIATE_TEST_SUITE_P(Trips, URLRoundTrip, ::testing::ValuesIn(trips()), trip_name);

// A null last skips the check of entries, as the corrupt rows do; an empty string is a real
// expectation, namely a URL that was read and has no entries.
struct Read_Case {
    char const* what;
    char const* body;
    int version;
    WT_Result::Enum expected;
    char const* last; // entries of the last URL read
};

class URLRead : public ::testing::TestWithParam<Read_Case> {};

TEST_P(URLRead, Reads)
{
    for (Delivery const& d : deliveries()) {
        Read_Back<WT_URL> back = read_back<WT_URL>(stream_of(GetParam().body, GetParam().version), d);
        EXPECT_EQ(back.end, GetParam().expected) << d.name;
        if (GetParam().last) {
            // back() on an empty vector is undefined, so the test stops here if no URL was
            // delivered.
            ASSERT_FALSE(back.objects.empty()) << d.name;
            EXPECT_EQ(entries(back.objects.back().url_list()), GetParam().last) << d.name;
        }
    }
}

// An index that was never defined is no error: the entry is dropped and reading goes on to the end
// marker. A lone address, in the old form or quoted in a current stream, becomes an entry with
// index 0 and an empty name. In the unclosed entry, x stands where the closing parenthesis
// belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, URLRead,
    ::testing::Values(
        Read_Case{"two full entries", "(URL (3 A N) (4 B M))", 600, WT_Result::End_Marker_Reached, "3 A N|4 B M"},
        Read_Case{"bare index resolved", "(URL (3 A N) (4 B M))(URL 4)", 600, WT_Result::End_Marker_Reached, "-1 B M"},
        Read_Case{"index never defined", "(URL 9)", 600, WT_Result::End_Marker_Reached, ""},
        Read_Case{"empty", "(URL)", 600, WT_Result::End_Marker_Reached, ""},
        Read_Case{"old one-address form", "(URL A)(URL 'B c')", 36, WT_Result::End_Marker_Reached, "0 B c "},
        Read_Case{"lone quoted address kept", "(URL 'http://q')", 600, WT_Result::End_Marker_Reached, "0 http://q "},
        Read_Case{"entry not closed", "(URL (3 A N x)", 600, WT_Result::Corrupt_Data, nullptr},
        Read_Case{"huge braced address", "(URL (3 {\xFF\xFF\xFF\x7F", 600, WT_Result::Corrupt_Data, nullptr}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return "case" + std::to_string(info.index); });

TEST(URL, ListCopiesAndLookups)
{
    WT_URL_List list;
    list.add(item("A", "N", 3));
    // add takes an item by reference, while add_item is given this heap object itself; the test
    // does not delete it after handing it over.
    WT_URL_Item* owned = new WT_URL_Item(item("B", "M", 4));
    owned->set_emitted();
    list.add_item(owned);
    // Adding null is accepted, and the lookups below still find the real entries.
    list.add_item(nullptr);
    // The search goes by address and name and ignores the index of the item asked for: that one is
    // 0, yet the answer is 4. No match gives -1.
    EXPECT_EQ(list.index_of(item("B", "M")), 4);
    EXPECT_EQ(list.index_of(item("B", "m")), -1);
    EXPECT_TRUE(list.is_emitted(4));
    EXPECT_FALSE(list.is_emitted(3));
    list.set_emitted(3);
    EXPECT_TRUE(list.is_emitted(3));
    WT_URL_List copy(list);
    // Entry 3 is marked emitted in the source and not in the copy, and the lists are still equal,
    // so the mark takes no part in comparison.
    EXPECT_TRUE(copy == list);
    EXPECT_FALSE(copy.is_emitted(3)); // copies start not emitted
    EXPECT_EQ(copy.find_by_index(4)->address(), WT_String("B"));
    EXPECT_EQ(copy.find_by_index(5), nullptr);
}

} // namespace
