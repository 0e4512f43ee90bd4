#pragma once

#include <string>

#include "spooler/drivers/driver.h"

namespace km {

// The driver of the notification printers ("Email", "Telegram"): it builds each document twice,
// as HTML and as plain text. It has no status support.
class GenericDualDriver : public Driver {
  public:
    explicit GenericDualDriver(Printer printer);

    // Adds the first argument to the current line: as it is to the text, escaped for XML (and
    // marked as a variant while variantColor is on) to the HTML. The byte builder is not used.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the current line in both documents.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    const std::string& html() const { return _html; }
    const std::string& text() const { return _text; }

    // The style of the lines still to end.
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool centerMode = false;
    bool variantColor = false;
    bool bigFont = false;
    // The next empty line vanishes instead of being written.
    bool vanishNextEmptyLine = false;

    // Lines shorter than this are centred in centre mode.
    static constexpr int kLineWidth = 46;

  private:
    std::string _html;
    std::string _text;
    std::string _lineText;
    std::string _lineHtml;
};

}  // namespace km
