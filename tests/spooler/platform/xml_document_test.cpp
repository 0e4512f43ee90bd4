#include <gtest/gtest.h>

#include "spooler/platform/xml_document.h"

using km::XmlDocument;
using km::XmlElement;
using km::XmlError;

namespace {

std::string parseError(std::string_view text) {
    try {
        XmlDocument::parse(text);
    } catch (const XmlError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(XmlDocument, RefusesWhatIsNotOneDocument) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "XML non valido: manca l'elemento principale"},
        {"  \n", "XML non valido: manca l'elemento principale"},
        {"<!-- solo un commento -->", "XML non valido: manca l'elemento principale"},
        {"<a/><b/>", "XML non valido: più di un elemento principale"},
        {"ERRORE<a/>", "XML non valido: testo fuori dall'elemento principale"},
        {"<a/>dopo", "XML non valido: testo fuori dall'elemento principale"},
        {"<a/>&amp;", "XML non valido: testo fuori dall'elemento principale"},
        {"<a/><![CDATA[x]]>", "XML non valido: testo fuori dall'elemento principale"},
        {" <?xml version=\"1.0\"?><a/>", "XML non valido: dichiarazione XML non all'inizio"},
        {"<!-- c --><?xml version=\"1.0\"?><a/>", "XML non valido: dichiarazione XML non all'inizio"},
        {"<a/><?xml version=\"1.0\"?>", "XML non valido: dichiarazione XML non all'inizio"},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>",
         "XML non valido: dichiarazione XML non all'inizio"},
        {"<a><?xml version=\"1.0\"?></a>",
         "XML non valido alla posizione 8: Error parsing document declaration/processing instruction"},
        {"<a>", "XML non valido alla posizione 2: Start-end tags mismatch"},
        {"<a></b>", "XML non valido alla posizione 5: Start-end tags mismatch"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

TEST(XmlDocument, AcceptsOneRootWithItsDeclarationBlanksAndComments) {
    const char* accepted[] = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n        <a/>\n    ",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>",
        "<!-- prima --><a/><!-- dopo --><?keep me?>\r\n",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseError(text), "no error");
        EXPECT_EQ(XmlDocument::parse(text).root().name(), "a");
    }
}

TEST(XmlDocument, FindsElementsAtAnyDepthWithTheirTextAndAttributes) {
    const auto doc = XmlDocument::parse(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<response success=\"true\" code=\"\" status=\"2\">\n"
        "  <addInfo><lastCommand>74</lastCommand><printerStatus>20110</printerStatus>"
        "<fpStatus>0<![CDATA[1]]></fpStatus></addInfo>\n"
        "  <infoResp success=\"false\"><serialNumber>99MEY<b>0</b>12345</serialNumber></infoResp>\n"
        "</response>");
    const auto responses = doc.findAll("response");
    ASSERT_EQ(responses.size(), 1u) << "the root itself counts";
    EXPECT_EQ(responses[0].attribute("success"), "true");
    EXPECT_EQ(responses[0].attribute("code"), "");
    EXPECT_EQ(responses[0].attribute("missing"), std::nullopt);
    EXPECT_EQ(doc.findFirst("fpStatus")->text(), "01");
    EXPECT_EQ(doc.findFirst("serialNumber")->text(), "99MEY012345");
    EXPECT_EQ(doc.findFirst("absent"), std::nullopt);

    std::vector<std::string> names;
    for (const XmlElement& e : doc.findFirst("addInfo")->children()) names.push_back(e.name());
    EXPECT_EQ(names, (std::vector<std::string>{"lastCommand", "printerStatus", "fpStatus"}));
    EXPECT_EQ(doc.root().children("infoResp").size(), 1u);
    EXPECT_EQ(doc.root().findAll("b").size(), 1u);
    EXPECT_EQ(XmlElement::listText(doc.findAll("infoResp")),
              "(<infoResp success=\"false\"><serialNumber>99MEY<b>0</b>12345</serialNumber></infoResp>)");
    EXPECT_EQ(XmlElement::listText({}), "()");
}

TEST(XmlDocument, ExpandsNoEntityOfItsOwn) {
    const auto doc = XmlDocument::parse("<!DOCTYPE a [<!ENTITY x \"espanso\">]><a>&x;&amp;&#233;</a>");
    EXPECT_EQ(doc.root().text(), "&x;&\xc3\xa9");
}

TEST(XmlDocument, BuildsElementsAndWritesCompactText) {
    auto doc = XmlDocument::parse(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soapenv:Envelope><soapenv:Body>"
        "<response success=\"true\"><addInfo/></response></soapenv:Body></soapenv:Envelope>");
    XmlElement response = *doc.findFirst("response");
    response.append("dematerializedBillUrl", "https://fp.local/bill?n=12&z=345");
    EXPECT_EQ(doc.toString(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope><soapenv:Body><response "
              "success=\"true\"><addInfo/><dematerializedBillUrl>https://fp.local/bill?n=12&amp;z=345"
              "</dematerializedBillUrl></response></soapenv:Body></soapenv:Envelope>");

    auto service = XmlDocument::create("Service");
    XmlElement cmd = service.root().append("cmd", "=C45<");
    cmd.setAttribute("n", "1\"");
    service.root().append("empty");
    EXPECT_EQ(service.toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><cmd "
              "n=\"1&quot;\">=C45&lt;</cmd><empty/></Service>");
    EXPECT_EQ(XmlDocument::create("a", false).toString(), "<a/>");
    EXPECT_THROW(service.root().append("bad name"), std::invalid_argument);
    EXPECT_THROW(service.root().append("<x"), std::invalid_argument);
    EXPECT_THROW(XmlDocument::create(""), std::invalid_argument);
}
