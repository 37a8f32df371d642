/*
 * Changes PDFs held in memory with qpdf, and builds PDFs by hand. attach and encrypt parse the
 * input bytes, change the document and serialize it through written, which writes to memory and
 * can apply R6 encryption. raw_pdf instead puts the file text together directly and computes each
 * object's byte offset for the cross-reference table.
 */
#include "pdf_tools.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

namespace korvel::corpus {

namespace {

std::string written(QPDF& pdf, bool encrypted, const std::string& password) {
    QPDFWriter w(pdf);
    w.setOutputMemory();
    // The owner password is the user password plus "-owner". Every permission is granted, full
    // printing is allowed and metadata is encrypted, so only opening the file needs the password.
    if (encrypted)
        w.setR6EncryptionParameters(password.c_str(), (password + "-owner").c_str(), true, true,
                                    true, true, true, true, qpdf_r3p_full, true);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

} // namespace

std::string attach(const std::string& bytes, const std::string& name, const std::string& data) {
    QPDF pdf;
    // The name is only the description qpdf uses in its messages.
    pdf.processMemoryFile("invoice.pdf", bytes.data(), bytes.size());
    QPDFEmbeddedFileDocumentHelper files(pdf);
    auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, data);
    stream.setSubtype("text/xml");
    // Any file already embedded under the same name is replaced.
    files.replaceEmbeddedFile(name, QPDFFileSpecObjectHelper::createFileSpec(pdf, name, stream));
    return written(pdf, false, "");
}

std::string encrypt(const std::string& bytes, const std::string& password) {
    QPDF pdf;
    pdf.processMemoryFile("invoice.pdf", bytes.data(), bytes.size());
    return written(pdf, true, password);
}

std::string raw_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 is the mandatory free entry, which is why the count and /Size are one more than the
    // number of objects.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, the generation number
        // 00000, " n" and a space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    // startxref gives the byte offset of the "xref" keyword, and the catalog is taken to be object
    // 1.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace korvel::corpus
