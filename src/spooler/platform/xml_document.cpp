/*
 * Reads, searches, builds and prints XML on top of a pugixml tree. XmlDocument::parse lets pugixml
 * build the tree and then applies stricter rules to its top level; create starts a tree with just
 * a root. Elements are light handles: a node pointer plus a share of the document, so copies refer
 * to the same node and a change through one shows in the others. Searches walk the tree
 * recursively, and names are compared as written, prefix included.
 */
#include "xml_document.h"

#include <cctype>
#include <sstream>

#include <pugixml.hpp>

namespace km {

namespace {

// Letters, digits and punctuation are checked for ASCII, while bytes from 0x80 up pass unexamined,
// so UTF-8 names are accepted. "a-1" passes; "1a" and the empty name do not.
bool isXmlName(std::string_view name) {
    if (name.empty()) return false;
    // The cast matters: a negative char passed to std::isalpha is undefined behaviour.
    const auto first = static_cast<unsigned char>(name.front());
    if (!(std::isalpha(first) || first == '_' || first == ':' || first >= 0x80)) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || u == '_' || u == ':' || u == '-' || u == '.' || u >= 0x80)) return false;
    }
    return true;
}

bool isBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// Compares the target without regard to case, so that "<?XML ...?>" also counts as a declaration
// here and then fails the exact "<?xml" comparison in parse.
bool isDeclaration(const pugi::xml_node& node) {
    std::string_view name = node.name();
    return (node.type() == pugi::node_declaration || node.type() == pugi::node_pi) && name.size() == 3 &&
           std::tolower(static_cast<unsigned char>(name[0])) == 'x' &&
           std::tolower(static_cast<unsigned char>(name[1])) == 'm' &&
           std::tolower(static_cast<unsigned char>(name[2])) == 'l';
}

// Goes into child elements where they stand, so <a>x<b>y</b>z</a> gives "xyz"; comments and
// processing instructions add nothing.
void collectText(const pugi::xml_node& node, std::string& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            collectText(child, out);
    }
}

// Adds an element before going into it, which gives document order, and also finds matches nested
// in matches. The start node itself is not tested.
void collectNamed(const pugi::xml_node& node, std::string_view name, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (name == child.name()) out.push_back(child);
        collectNamed(child, name, out);
    }
}

std::string print(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace

// The raw node pointer is valid only as long as the document lives, hence the shared pointer
// beside it.
XmlElement::XmlElement(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node)
    : _document(std::move(document)), _node(node) {}

std::string XmlElement::name() const {
    return pugi::xml_node(_node).name();
}

std::string XmlElement::text() const {
    std::string out;
    collectText(pugi::xml_node(_node), out);
    return out;
}

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
    // Walks the attributes by hand to tell a missing one (no value) from one that is present but
    // empty (an empty string).
    for (pugi::xml_attribute a : pugi::xml_node(_node).attributes())
        if (name == a.name()) return std::string(a.value());
    return std::nullopt;
}

std::vector<XmlElement> XmlElement::children() const {
    std::vector<XmlElement> out;
    for (pugi::xml_node child : pugi::xml_node(_node).children())
        if (child.type() == pugi::node_element) out.push_back(XmlElement(_document, child.internal_object()));
    return out;
}

std::vector<XmlElement> XmlElement::children(std::string_view name) const {
    std::vector<XmlElement> out;
    for (pugi::xml_node child : pugi::xml_node(_node).children())
        if (child.type() == pugi::node_element && name == child.name())
            out.push_back(XmlElement(_document, child.internal_object()));
    return out;
}

std::vector<XmlElement> XmlElement::findAll(std::string_view name) const {
    std::vector<pugi::xml_node> found;
    collectNamed(pugi::xml_node(_node), name, found);
    std::vector<XmlElement> out;
    for (const auto& node : found) out.push_back(XmlElement(_document, node.internal_object()));
    return out;
}

XmlElement XmlElement::append(std::string_view name, std::optional<std::string_view> text) {
    // Checked before the tree is touched, so a refused name leaves the document as it was.
    if (!isXmlName(name)) throw std::invalid_argument("not an XML element name");
    pugi::xml_node child = pugi::xml_node(_node).append_child(std::string(name).c_str());
    // The text is stored as given and escaped on printing: "a<b" comes out as a&lt;b.
    if (text) child.append_child(pugi::node_pcdata).set_value(std::string(*text).c_str());
    return XmlElement(_document, child.internal_object());
}

void XmlElement::setAttribute(std::string_view name, std::string_view value) {
    if (!isXmlName(name)) throw std::invalid_argument("not an XML attribute name");
    pugi::xml_node node(_node);
    const std::string key(name);
    pugi::xml_attribute a = node.attribute(key.c_str());
    // An existing attribute is overwritten in place, so setting the same name twice does not
    // produce a duplicate.
    if (!a) a = node.append_attribute(key.c_str());
    a.set_value(std::string(value).c_str());
}

std::string XmlElement::toString() const {
    return print(pugi::xml_node(_node));
}

std::string XmlElement::listText(const std::vector<XmlElement>& elements) {
    std::string out = "(";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ", ";
        out += elements[i].toString();
    }
    return out + ")";
}

XmlDocument::XmlDocument(std::shared_ptr<pugi::xml_document> document) : _document(std::move(document)) {}

XmlDocument XmlDocument::parse(std::string_view text) {
    auto document = std::make_shared<pugi::xml_document>();
    // As a fragment, so that text outside the root stays in the tree and can be refused.
    const unsigned options =
        pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_fragment;
    const pugi::xml_parse_result result =
        document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    // Covers what pugixml itself rejects; the checks after it cover what the fragment mode lets
    // through, such as no root or several.
    if (!result)
        throw XmlError(std::string("XML non valido alla posizione ") + std::to_string(result.offset) + ": " +
                       result.description());
    std::size_t start = 0;
    // A byte order mark may precede the declaration, so the comparison with "<?xml" below starts
    // after it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    int roots = 0;
    bool first = true;
    for (pugi::xml_node node : document->children()) {
        const bool atStart = first;
        first = false;
        switch (node.type()) {
            case pugi::node_element:
                ++roots;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Blank character data can still turn up here, for instance as a CDATA section
                // holding a single space, and is tolerated.
                if (!isBlank(node.value()))
                    throw XmlError("XML non valido: testo fuori dall'elemento principale");
                break;
            default:
                // Being the first node is not enough: pugixml's default options drop comments and
                // blank text, so in " <?xml ...?><a/>" the declaration is the first node although
                // the text starts with a space. The look at the text itself catches that.
                if (isDeclaration(node) &&
                    !(atStart && text.substr(start, 5) == "<?xml" && node.type() == pugi::node_declaration))
                    throw XmlError("XML non valido: dichiarazione XML non all'inizio");
                break;
        }
    }
    if (roots == 0) throw XmlError("XML non valido: manca l'elemento principale");
    if (roots > 1) throw XmlError("XML non valido: più di un elemento principale");
    return XmlDocument(std::move(document));
}

XmlDocument XmlDocument::create(std::string_view rootName, bool declaration) {
    if (!isXmlName(rootName)) throw std::invalid_argument("not an XML element name");
    auto document = std::make_shared<pugi::xml_document>();
    if (declaration) {
        // Appended before the root, because nodes are printed in tree order and the declaration
        // has to come first.
        pugi::xml_node decl = document->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }
    document->append_child(std::string(rootName).c_str());
    return XmlDocument(std::move(document));
}

XmlElement XmlDocument::root() const {
    // Both parse and create leave exactly one top-level element, and append adds only below an
    // element, so there is one root to find.
    return XmlElement(_document, _document->document_element().internal_object());
}

std::vector<XmlElement> XmlDocument::findAll(std::string_view name) const {
    std::vector<pugi::xml_node> found;
    // Starts from the document node, whose child is the root; that is why the root can match here
    // but not in XmlElement::findAll.
    collectNamed(*_document, name, found);
    std::vector<XmlElement> out;
    for (const auto& node : found) out.push_back(XmlElement(_document, node.internal_object()));
    return out;
}

std::optional<XmlElement> XmlDocument::findFirst(std::string_view name) const {
    // Collects every match before taking the first, so the cost is a walk of the whole tree.
    auto all = findAll(name);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::string XmlDocument::toString() const {
    std::ostringstream out;
    // The flag only stops pugixml from adding a declaration of its own; one that is a node in the
    // tree is still printed.
    _document->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace km
