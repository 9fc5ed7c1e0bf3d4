// The title and author of the zip documents: an EPUB's package document
// (META-INF/container.xml names it; its metadata holds dc:title and
// dc:creator) and an OpenDocument file's meta.xml (dc:title, and
// meta:initial-creator, the author, before dc:creator, who saved it last).
// Elements are matched by their local names, whatever prefix a file binds
// to the namespaces.
#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "text_extractor/document_facts.h"
#include "text_extractor/text_charset.h"
#include "text_extractor/zip_entries.h"

namespace velquin::text {
namespace {

std::string_view localName(const pugi::xml_node &node) {
  std::string_view name = node.name();
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node childNamed(const pugi::xml_node &parent, std::string_view name) {
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && localName(child) == name) return child;
  return {};
}

std::optional<std::string> textOf(const pugi::xml_node &node) {
  if (!node) return std::nullopt;
  std::string text = collapsedSpace(node.child_value());
  if (text.empty()) return std::nullopt;
  return text;
}

bool parsed(pugi::xml_document &document, const std::string &content) {
  // No entity of the document's own is expanded (pugixml has no DTD
  // support), so a billion laughs is just text.
  return document.load_buffer(content.data(), content.size(), pugi::parse_default, pugi::encoding_auto);
}

FactsReading refused() { return {FactsOutcome::kRefused, {}}; }

}  // namespace

FactsReading epubFactsOf(const sibling::RegularFile &file, const sibling::Deadline &deadline) {
  std::unique_ptr<ZipEntries> zip = ZipEntries::open(file);
  if (!zip) return refused();
  std::string content;
  if (zip->read("META-INF/container.xml", deadline, content) != ZipRead::kRead) return refused();
  pugi::xml_document container;
  if (!parsed(container, content)) return refused();
  std::string packagePath;
  pugi::xml_node rootfiles = childNamed(childNamed(container, "container"), "rootfiles");
  for (pugi::xml_node rootfile : rootfiles.children()) {
    if (localName(rootfile) != "rootfile") continue;
    const char *type = rootfile.attribute("media-type").value();
    if (*type != '\0' && std::strcmp(type, "application/oebps-package+xml") != 0) continue;
    packagePath = rootfile.attribute("full-path").value();
    break;
  }
  if (packagePath.empty()) return refused();
  if (zip->read(packagePath, deadline, content) != ZipRead::kRead) return refused();
  pugi::xml_document package;
  if (!parsed(package, content)) return refused();
  pugi::xml_node metadata = childNamed(childNamed(package, "package"), "metadata");
  FactsReading reading{FactsOutcome::kRead, {}};
  reading.facts.title = textOf(childNamed(metadata, "title"));
  reading.facts.author = textOf(childNamed(metadata, "creator"));
  return reading;
}

FactsReading openDocumentFactsOf(const sibling::RegularFile &file, const sibling::Deadline &deadline) {
  std::unique_ptr<ZipEntries> zip = ZipEntries::open(file);
  if (!zip) return refused();
  std::string content;
  ZipRead read = zip->read("meta.xml", deadline, content);
  if (read == ZipRead::kMissing) return {FactsOutcome::kRead, {}};  // a document without meta data
  if (read != ZipRead::kRead) return refused();
  pugi::xml_document document;
  if (!parsed(document, content)) return refused();
  pugi::xml_node meta = childNamed(childNamed(document, "document-meta"), "meta");
  FactsReading reading{FactsOutcome::kRead, {}};
  reading.facts.title = textOf(childNamed(meta, "title"));
  reading.facts.author = textOf(childNamed(meta, "initial-creator"));
  if (!reading.facts.author) reading.facts.author = textOf(childNamed(meta, "creator"));
  return reading;
}

}  // namespace velquin::text
