#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace km {

// A text that is not one well-formed XML document. The message tells what and where, never the
// text itself.
class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An element of a parsed or built document; it keeps its document alive.
class XmlElement {
  public:
    std::string name() const;
    // The text of every text and CDATA node below the element, in document order.
    std::string text() const;
    std::optional<std::string> attribute(std::string_view name) const;
    // The child elements, in order, all or only those with the name.
    std::vector<XmlElement> children() const;
    std::vector<XmlElement> children(std::string_view name) const;
    // The elements with the name at any depth below this one, in document order.
    std::vector<XmlElement> findAll(std::string_view name) const;

    // Adds a last child element, with the text as its only content when given. Throws
    // std::invalid_argument for a name that is not an XML name.
    XmlElement append(std::string_view name, std::optional<std::string_view> text = std::nullopt);
    void setAttribute(std::string_view name, std::string_view value);

    // The element as compact XML.
    std::string toString() const;
    // Elements as a list for messages: "(<a/>, <b>x</b>)".
    static std::string listText(const std::vector<XmlElement>& elements);

  private:
    friend class XmlDocument;
    XmlElement(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node);
    std::shared_ptr<pugi::xml_document> _document;
    pugi::xml_node_struct* _node;
};

// One XML document, read strictly: a single root element, no text outside it, an XML declaration
// only at the very start. No entity beyond the predefined ones is expanded.
class XmlDocument {
  public:
    // Throws XmlError.
    static XmlDocument parse(std::string_view text);
    // A new document with an empty root element, with or without the declaration
    // <?xml version="1.0" encoding="UTF-8"?>.
    static XmlDocument create(std::string_view rootName, bool declaration = true);

    XmlElement root() const;
    // The elements with the name at any depth, the root included, in document order.
    std::vector<XmlElement> findAll(std::string_view name) const;
    std::optional<XmlElement> findFirst(std::string_view name) const;

    // The document as compact XML, with its declaration when it has one.
    std::string toString() const;

  private:
    explicit XmlDocument(std::shared_ptr<pugi::xml_document> document);
    std::shared_ptr<pugi::xml_document> _document;
};

}  // namespace km
