/*
 * Builds each widget directly and checks what it exposes: a button's fill, text and action, and an
 * error view's message, icon and label alignment.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/generic_error.h"

using km::CustomTextButton;

TEST(CustomTextButton, FilledForConfirmingLabelsInAnyCase) {
    // The whole label must match, ignoring case even for the accented letter: "Okay" and "Si "
    // with its trailing space stay unfilled, as does an empty label.
    const std::pair<const char*, bool> cases[] = {
        {"OK", true},       {"ok", true},   {"S\u00ec", true}, {"S\u00cc", true},     {"SALVA", true},
        {"Conferma", true}, {"si", true},   {"SI", true},      {"Annulla", false},    {"Okay", false},
        {"", false},        {"Si ", false}, {"Chiudi", false}, {"Consegnato", false},
    };
    for (const auto& [label, filled] : cases) {
        CustomTextButton button([] {}, QString::fromUtf8(label));
        EXPECT_EQ(button.isFilled(), filled) << label;
        EXPECT_EQ(button.text(), QString::fromUtf8(label)) << "shows the label as given";
    }
}

TEST(CustomTextButton, PressRunsTheAction) {
    int presses = 0;
    CustomTextButton button([&] { ++presses; }, QStringLiteral("Annulla"));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    // Calling the handler directly runs the action again, so the count goes from 1 to 2.
    button.onPressed();
    EXPECT_EQ(presses, 2);
}

TEST(GenericError, ShowsIconAndMessage) {
    km::GenericError view(QStringLiteral("Qualcosa è andato storto"));
    EXPECT_EQ(view.message(), QStringLiteral("Qualcosa è andato storto"));
    auto* icon = view.findChild<km::ErrorOutlineIcon*>();
    // Stops here when there is no icon, since the next line dereferences it.
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(48, 48));
    // The mask drops the vertical flags, so only horizontal centring is checked.
    EXPECT_EQ(view.findChild<QLabel*>()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}
