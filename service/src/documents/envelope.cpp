/*
 * Builds, with libxml2, the XML envelope that goes with an exported e-SLOG invoice, and returns it
 * as indented UTF-8 text. add and add_if create child elements with no namespace, party fills the
 * sender and receiver blocks, and write_envelope adds the blocks in document order, because each
 * new child is appended after its siblings.
 */
#include "documents/envelope.h"

#include <libxml/tree.h>

#include <memory>

namespace korvel::documents {
namespace {

// Empty text gives an empty element; other text goes through xmlNewTextChild, which escapes it.
xmlNodePtr add(xmlNodePtr parent, const char* name, const std::string& text = {}) {
    return text.empty() ? xmlNewChild(parent, nullptr, BAD_CAST name, nullptr)
                        : xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.c_str());
}

// Leaves the element out entirely for empty text, whereas add always writes it.
void add_if(xmlNodePtr parent, const char* name, const std::string& text) {
    if (!text.empty()) {
        add(parent, name, text);
    }
}

void party(xmlNodePtr parent, const char* role, const Party& party, const std::string& account) {
    xmlNodePtr node = add(parent, role);
    add_if(node, "identifier", party.vat_id);
    add_if(node, "name", party.name);
    add_if(node, "address", party.street);
    add_if(node, "city", party.city);
    add_if(node, "postal_code", party.postal_code);
    add_if(node, "country", party.country_code);
    add_if(node, "account", account);
}

void attachment(xmlNodePtr parent, const std::string& name, const char* type) {
    xmlNodePtr node = add(parent, "attachment");
    add(node, "filename", name);
    add(node, "type", type);
}

} // namespace

std::string write_envelope(const ConfirmedInvoice& invoice, const Party& unit,
                           const EnvelopeFiles& files, const std::string& created_at) {
    // The unique_ptr frees the document and every node attached to it on any exit.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlNewDoc(BAD_CAST "1.0"), &xmlFreeDoc);
    xmlNodePtr envelope = xmlNewNode(nullptr, BAD_CAST "envelope");
    xmlDocSetRootElement(doc.get(), envelope);

    party(envelope, "sender", invoice.supplier, invoice.iban);
    // The receiver gets no account, so its account element is left out.
    party(envelope, "receiver", invoice.buyer(unit), "");

    xmlNodePtr data = add(envelope, "doc_data");
    add(data, "doc_type", "eSLOG20_INVOIC");
    add(data, "doc_id", invoice.number);
    add(data, "create_date", created_at);
    // A missing invoice date still writes the element, empty, whereas a missing due date below
    // leaves its element out.
    add(data, "invoice_date", invoice.issue_date ? date_text(*invoice.issue_date) : "");
    add(data, "file_name", files.invoice_xml);

    xmlNodePtr payment = add(envelope, "payment_data");
    // Without a total, the amount reads "0.00".
    add(payment, "amount", cents_text(invoice.total.value_or(0)));
    add(payment, "currency", invoice.currency);
    add_if(payment, "due_date", invoice.due_date ? date_text(*invoice.due_date) : "");
    add_if(payment, "creditor_account", invoice.iban);
    add_if(payment, "reference", invoice.payment_reference);
    add_if(payment, "purpose_code", invoice.purpose_code);

    xmlNodePtr attachments = add(envelope, "attachments");
    // The count is fixed and must match the two attachment entries that follow.
    add(attachments, "count", "2");
    attachment(attachments, files.invoice_xml, "XML");
    attachment(attachments, files.document_pdf, "PDF");

    xmlChar* bytes = nullptr;
    int size = 0;
    // Format flag 1 indents the output; the buffer belongs to libxml2, so it is copied and then
    // released with xmlFree.
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    std::string xml(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return xml;
}

} // namespace korvel::documents
