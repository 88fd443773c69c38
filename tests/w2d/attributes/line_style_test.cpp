/*
 * Checks how line styles are read, written, merged and assigned. Streams are read under every
 * delivery, and the rendition is inspected when the end object arrives, after all LineStyle
 * records have been merged into it. Written output depends on the style's mask of defined options,
 * on what the rendition already holds and on the desired line weight. The weight therefore has to
 * be set before a sync or serialize that is expected to write caps or a join.
 */
#include "tests/w2d/attributes/attribute_test_support.h"
#include "w2d/objects/line_style.h"
#include "w2d/objects/line_weight.h"

namespace {

using attr_test::w2d;

// The rendition's line style once the stream is read, for every delivery.
void expect_read(std::string const& body, std::function<void(WT_Line_Style const&)> const& check,
                 WT_Result end = WT_Result::End_Marker_Reached)
{
    // Shared by all calls in the process, so each body gets its own seed name. The number depends
    // on which calls ran before.
    static int seeds = 0;
    w2d_test::write_w2d_seed("line_style_" + std::to_string(seeds++), w2d(body));
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        bool checked = false;
        auto log = w2d_test::read_stream(w2d(body), delivery, [&](WT_Object& object, WT_File& file) {
            if (object.object_id() == WT_Object::End_Of_DWF_ID) {
                check(file.rendition().line_style());
                checked = true;
            }
        });
        EXPECT_EQ(log.end, end);
        // The check must have run on a good stream and must not have run on a bad one. Without
        // this line a missing end object would pass unnoticed.
        EXPECT_EQ(checked, end == WT_Result::End_Marker_Reached);
    }
}

TEST(Line_Style_Read, EmptyStyleChangesNothing)
{
    for (char const* body : {"(LineStyle)", "(LineStyle  \r\n )"})
        expect_read(body, [](WT_Line_Style const& style) {
            // The rendition's line style starts with no option defined, so 0 shows that the record
            // added none.
            EXPECT_EQ(style.fields_defined(), 0);
            EXPECT_TRUE(style == static_cast<WT_Attribute const&>(WT_Line_Style()));
        });
}

TEST(Line_Style_Read, OptionsInAnyOrderUnknownOnesSkipped)
{
    expect_read("(LineStyle (LineJoin bevel) (Wobble (deep 1) 2) (MiterAngle 30))", [](WT_Line_Style const& style) {
        // Join is 0x10 and miter angle 0x40. The unknown Wobble is skipped together with its
        // nested group and sets no bit.
        EXPECT_EQ(style.fields_defined(), 0x50);
        EXPECT_EQ(style.line_join().value(), WT_Line_Style::Bevel_Join);
        EXPECT_EQ(style.miter_angle().value(), 30);
    });
    expect_read("(LineStyle (MiterLength 7)(AdaptPatterns TRUE)(LinePatternScale 2.5)(DashStartCap square)"
                "(DashEndCap diamond)(LineStartCap round)(LineEndCap butt))",
                [](WT_Line_Style const& style) {
                    // The four caps, adapt patterns and pattern scale make 0x12F, and miter length
                    // adds 0x80. The bits for join and miter angle stay clear.
                    EXPECT_EQ(style.fields_defined(), 0x1AF);
                    EXPECT_EQ(style.miter_length().value(), 7);
                    EXPECT_TRUE(style.adapt_patterns().value());
                    EXPECT_EQ(style.pattern_scale().value(), 2.5);
                    EXPECT_EQ(style.dash_start_cap().value(), WT_Line_Style::Square_Cap);
                    EXPECT_EQ(style.dash_end_cap().value(), WT_Line_Style::Diamond_Cap);
                    EXPECT_EQ(style.line_start_cap().value(), WT_Line_Style::Round_Cap);
                    EXPECT_EQ(style.line_end_cap().value(), WT_Line_Style::Butt_Cap);
                });
}

TEST(Line_Style_Read, LaterStylesMergeIntoTheRendition)
{
    expect_read("(LineStyle (LineJoin bevel))(LineStyle (MiterAngle 45))(LineStyle)", [](WT_Line_Style const& style) {
        // Each record adds its own bit, 0x10 | 0x40, and the empty third one clears neither.
        EXPECT_EQ(style.fields_defined(), 0x50);
        EXPECT_EQ(style.line_join().value(), WT_Line_Style::Bevel_Join);
        EXPECT_EQ(style.miter_angle().value(), 45);
    });
}

struct Bad_Case {
    char const* name;
    char const* body;
    WT_Result end;
};

TEST(Line_Style_Read, BadValuesAreCorrupt)
{
    // Keywords are case sensitive: Round is corrupt, while round in the control row reads to the
    // end. Miter values must fit 16 unsigned bits, so 65536 and -1 are refused.
    const Bad_Case cases[] = {
        {"join_keyword_case", "(LineStyle (LineJoin Round))", WT_Result::Corrupt_Data},
        {"cap_unknown", "(LineStyle (LineEndCap pointy))", WT_Result::Corrupt_Data},
        {"adapt_unknown", "(LineStyle (AdaptPatterns maybe))", WT_Result::Corrupt_Data},
        {"miter_too_big", "(LineStyle (MiterAngle 65536))", WT_Result::Corrupt_Data},
        {"miter_negative", "(LineStyle (MiterLength -1))", WT_Result::Corrupt_Data},
        {"scale_not_number", "(LineStyle (LinePatternScale x))", WT_Result::Corrupt_Data},
        {"control", "(LineStyle (LineJoin round))", WT_Result::End_Marker_Reached},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read(c.body, [](WT_Line_Style const&) {}, c.end);
    }
}

// The exporter's start-up line style.
WT_Line_Style exporter_style()
{
    WT_Line_Style style;
    style.line_end_cap().set(WT_Line_Style::Round_Cap);
    style.line_start_cap().set(WT_Line_Style::Round_Cap);
    style.dash_end_cap().set(WT_Line_Style::Round_Cap);
    style.dash_start_cap().set(WT_Line_Style::Round_Cap);
    // Setting an option marks it as defined even when the value is the rendition's own, so this
    // counts towards the mask 0x13F although a sync does not write it.
    style.adapt_patterns().set(false);
    style.pattern_scale().set(50.0);
    style.line_join().set(WT_Line_Style::Round_Join);
    return style;
}

TEST(Line_Style_Write, OnlyOptionsThatDifferAndCapsOnlyForWideLines)
{
    EXPECT_EQ(exporter_style().fields_defined(), 0x13F);
    // Weight 0: only the pattern scale differs from the rendition (adapt patterns is false there too).
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& f) {
                  // The style also defines caps and a join, but these are written only for a line
                  // with weight, as the next block shows.
                  f.desired_rendition().line_style() = exporter_style();
                  EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Line_Style_Bit), WT_Result::Ok);
              }),
              "(LineStyle (LinePatternScale 50))");
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& f) {
                  f.desired_rendition().line_weight().set(4);
                  f.desired_rendition().line_style() = exporter_style();
                  // Only the style bit is synced: the weight of 4 lets the caps and join through
                  // but is not written itself.
                  EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Line_Style_Bit), WT_Result::Ok);
                  // Written once: the rendition now holds every option.
                  f.desired_rendition().line_style();
                  EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Line_Style_Bit), WT_Result::Ok);
              }),
              "(LineStyle (LinePatternScale 50) (LineJoin round) (DashStartCap round) (DashEndCap round)"
              " (LineStartCap round) (LineEndCap round))");
    EXPECT_EQ(w2d_test::write_bytes(
                  [](WT_File& f) {
                      WT_Line_Style style;
                      style.line_join().set(WT_Line_Style::Bevel_Join);
                      // The local style carries no weight; the one in the file's desired rendition
                      // is what lets the join be written.
                      f.desired_rendition().line_weight().set(1);
                      EXPECT_EQ(style.serialize(f), WT_Result::Ok);
                  },
                  false),
              "\r\n(LineStyle \r\n(LineJoin bevel))");
}

TEST(Line_Style_Write, JoinAloneWithoutWeightWritesNothing)
{
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& f) {
                  WT_Line_Style style;
                  style.line_join().set(WT_Line_Style::Round_Join);
                  // The join is the only option and no weight is set, so not even an empty record
                  // is written, and the result is Ok both times.
                  EXPECT_EQ(style.sync(f), WT_Result::Ok);
                  EXPECT_EQ(style.sync(f), WT_Result::Ok);
              }),
              "");
}

TEST(Line_Style_Write, CapOutsideTheKeywordsIsRefused)
{
    w2d_test::write_bytes([](WT_File& f) {
        WT_Line_Style style;
        style.line_end_cap().set(4);
        // Without a weight the cap would be left out, and the value 4 would never reach the
        // keyword choice that refuses it.
        f.desired_rendition().line_weight().set(1);
        EXPECT_EQ(style.serialize(f), WT_Result::Not_Supported);
    });
}

TEST(Line_Style, RoundTripEveryOption)
{
    WT_Line_Style style = exporter_style();
    // False would match the rendition and be left out of the stream; true makes sure the option is
    // written.
    style.adapt_patterns().set(true);
    style.miter_angle().set(33);
    // The largest value that fits; 65536 is corrupt when read.
    style.miter_length().set(65535);
    style.line_join().set(WT_Line_Style::Diamond_Join);
    // An exact binary fraction, so it can pass through text and still compare equal.
    style.pattern_scale().set(0.125);
    for (bool binary : {true, false}) {
        const std::string stream = w2d_test::write_stream(
            [&](WT_File& f) {
                f.desired_rendition().line_weight().set(2);
                f.desired_rendition().line_style() = style;
                // Weight 2 brings the caps and join into the stream; without it they would be
                // missing from the style read back.
                EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Line_Weight_Bit | WT_Attribute_State::Line_Style_Bit),
                          WT_Result::Ok);
            },
            binary);
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(delivery.name);
            bool checked = false;
            w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
                if (object.object_id() != WT_Object::End_Of_DWF_ID)
                    return;
                EXPECT_TRUE(file.rendition().line_style() == static_cast<WT_Attribute const&>(style));
                checked = true;
            });
            // Catches a read that stops before the end object, where the comparison in the
            // callback would never run.
            EXPECT_TRUE(checked);
        }
    }
}

TEST(Line_Style, AssignmentCopiesEverythingMergeOnlyTheDefined)
{
    WT_Line_Style target;
    target.miter_angle().set(5);
    WT_Line_Style source;
    source.line_join().set(WT_Line_Style::Bevel_Join);
    // Merging into a copy leaves target with its own miter angle for the assignment below.
    WT_Line_Style merged = target;
    merged.merge(source);
    // merge unites the two masks, 0x40 | 0x10, and the angle of 5 survives because the source does
    // not define one.
    EXPECT_EQ(merged.fields_defined(), 0x50);
    EXPECT_EQ(merged.miter_angle().value(), 5);
    EXPECT_EQ(merged.line_join().value(), WT_Line_Style::Bevel_Join);
    target = source;
    EXPECT_EQ(target.fields_defined(), 0x10);
    // Assignment takes undefined options too: 5 gives way to 10, the value of the angle never set
    // in source. Assigning a WT_Font, by contrast, copies only the defined options.
    EXPECT_EQ(target.miter_angle().value(), 10);
}

} // namespace
