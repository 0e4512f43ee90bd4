/*
 * Checks how the iMin driver turns print calls into JSON command rows, which arguments it refuses
 * and which functions it offers. Rows gather inside the driver and are read back through rows(),
 * while the byte builder handed to each call stays empty. Since rows pile up from call to call,
 * the printing tests build a fresh driver for every case.
 */
#include "spooler/drivers/imin_onboard_driver.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "foundation/json.h"

using km::IMinOnboardDriver;

namespace {

IMinOnboardDriver driver() {
    return IMinOnboardDriver(km::Printer({.name = "Cassa", .type = "iMin Onboard", .transport = "imin_ws"}));
}

}  // namespace

TEST(IMinOnboardDriver, PrintAndLfBuildCommandRows) {
    // Each step: a text printed, or none for a line end.
    struct Case {
        std::vector<std::optional<std::string>> steps;
        const char* rows;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{std::nullopt}, R"([{"command":"lf","args":null}])"},
        {{std::nullopt, std::nullopt}, R"([{"command":"lf","args":null},{"command":"lf","args":null}])"},
        // Several line ends after a text add a single "\n".
        {{"Total", std::nullopt, std::nullopt}, R"([{"command":"print","args":["Total\n"]}])"},
        {{"Riga\n", std::nullopt}, R"([{"command":"print","args":["Riga\n"]}])"},
        {{"A", "B", std::nullopt},
         R"([{"command":"print","args":["A"]},{"command":"print","args":["B\n"]}])"},
        // A line end reaches back to the last printed text, past an earlier "lf" row.
        {{std::nullopt, "Caffè", std::nullopt},
         R"([{"command":"lf","args":null},{"command":"print","args":["Caffè\n"]}])"},
        {{"", std::nullopt}, R"([{"command":"print","args":["\n"]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        IMinOnboardDriver d = driver();
        QByteArray builder;
        for (const auto& step : c.steps) {
            // The test is on the optional, not on its text, so an empty string is still printed:
            // followed by a line end it gives a print row holding just "\n".
            if (step)
                d.Print(builder, {boost::json::value(*step)});
            else
                d.Lf(builder, {});
        }
        // The comparison is on the serialized text, so the order of the keys counts too: "command"
        // comes before "args".
        EXPECT_EQ(km::json::serialize(d.rows()), c.rows);
        EXPECT_TRUE(builder.isEmpty());
    }
}

TEST(IMinOnboardDriver, PrintTakesOnlyAText) {
    for (const boost::json::value& what : {boost::json::value(12), boost::json::value(nullptr)}) {
        IMinOnboardDriver d = driver();
        QByteArray builder;
        EXPECT_THROW(d.Print(builder, {what}), std::invalid_argument);
        // An empty argument list must throw like a wrong type does, and neither refused call may
        // leave a row behind.
        EXPECT_THROW(d.Print(builder, {}), std::invalid_argument);
        EXPECT_TRUE(d.rows().empty());
    }
}

TEST(IMinOnboardDriver, OffersItsFunctionsAfterTheBaseOnesAndNoStatus) {
    IMinOnboardDriver d = driver();
    const std::vector<std::string_view> own{"Bold(onoff)",
                                            "FontType(m)",
                                            "FontSize(w,h)",
                                            "PaperCut(mode)",
                                            "Center(text)",
                                            "Lf()",
                                            "PrintImage(image,size,alignment)",
                                            "Print(what)",
                                            "Reverse(onoff)",
                                            "OpenCashBox()"};
    const auto& base = km::baseDriverSignatures();
    // Stops the test on a mismatch, because the loop below reads own at i - base.size() and would
    // run past its end if the driver had more functions than the two lists together.
    ASSERT_EQ(d.functions.size(), base.size() + own.size());
    for (std::size_t i = 0; i < d.functions.size(); ++i)
        EXPECT_EQ(d.functions[i].signature, i < base.size() ? base[i] : own[i - base.size()]) << i;
    EXPECT_EQ(d.statusSupport(), nullptr);
}
