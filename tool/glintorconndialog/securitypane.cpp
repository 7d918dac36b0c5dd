/*
 * Builds a group box of form rows from one constant table and ties each row to a "key=value" item
 * of a connection address. Two vectors, filled in table order, hold the controls, and lookups go
 * by position in the key list, so the table fixes the order for the rows, the keys and both
 * vectors. ShowUrl loads an address into the controls, and ApplyTo compares the controls with an
 * address and rewrites the items that differ. TLS is the odd one: its state lives in a check box,
 * and its place in the vectors is null.
 */
#include "securitypane.h"

#include "urlitems.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace glintor {
namespace {

struct FieldText {
    // Doubles as the item's name in the address and as the Qt object name of the line edit.
    const char *key;
    const char *label;
    const char *example; // empty for the check box
    bool file;
};

constexpr FieldText kFields[] = {
    {"user", "User:", "the router login's user, e.g. reader (the password: --password-file or MORVA_PASSWORD)",
     false},
    {"tls", "TLS:", "", false},
    {"tls_ca", "CA file:", "PEM file of the CA that signed the router's certificate, e.g. /etc/morva/ca.pem", true},
    {"tls_cert", "Client certificate:", "PEM file, e.g. /etc/morva/client.pem (with its key below)", true},
    {"tls_key", "Client key:", "PEM file of the certificate's private key, e.g. /etc/morva/client-key.pem", true},
    {"creds", "Credentials file:", "user JWT and seed, e.g. ~/.morva/reader.creds", true},
    {"nkey_seed", "Nkey seed file:", "a file holding the seed (not the seed itself), e.g. ~/.morva/reader.nk", true},
};

} // namespace

TSecurityPane::TSecurityPane(QWidget *parent) : QGroupBox(QStringLiteral("Login and TLS"), parent)
{
    auto *form = new QFormLayout(this);
    tls_ = new QCheckBox(QStringLiteral("require TLS, the router's certificate checked against the system's CAs "
                                        "(or the CA file)"),
                         this);
    for (const FieldText &field : kFields) {
        // The check box is no line edit, so nulls are pushed to keep both vectors in step with
        // Keys(); without them each later key would find its neighbour's field.
        if (std::string(field.key) == "tls") {
            fields_.push_back(nullptr);
            pickers_.push_back(nullptr);
            form->addRow(QString::fromLatin1(field.label), tls_);
            continue;
        }
        auto *edit = new QLineEdit(this);
        edit->setPlaceholderText(QString::fromLatin1(field.example));
        edit->setObjectName(QString::fromLatin1(field.key));
        fields_.push_back(edit);
        QToolButton *picker = nullptr;
        if (field.file) {
            picker = new QToolButton(this);
            picker->setText(QStringLiteral("..."));
            picker->setToolTip(QStringLiteral("Choose the file"));
            // Drops the colon, so "CA file:" gives the dialog caption "CA file".
            const QString caption = QString::fromLatin1(field.label).chopped(1);
            connect(picker, &QToolButton::clicked, this, [this, edit, caption] {
                const QString chosen = QFileDialog::getOpenFileName(this, caption, edit->text());
                // A cancelled dialog returns an empty string, which must not wipe the path already
                // there.
                if (!chosen.isEmpty())
                    edit->setText(chosen);
            });
            auto *row = new QHBoxLayout;
            row->addWidget(edit, 1);
            row->addWidget(picker);
            form->addRow(QString::fromLatin1(field.label), row);
        } else {
            form->addRow(QString::fromLatin1(field.label), edit);
        }
        pickers_.push_back(picker);
    }
}

const std::vector<std::string> &TSecurityPane::Keys()
{
    // Built from the table at the first call and kept for the program's life, so the returned
    // reference stays valid.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const FieldText &field : kFields)
            out.emplace_back(field.key);
        return out;
    }();
    return keys;
}

QLineEdit *TSecurityPane::Field(const std::string &key) const
{
    for (size_t i = 0; i < Keys().size(); ++i)
        if (Keys()[i] == key)
            return fields_[i];
    return nullptr;
}

QToolButton *TSecurityPane::Picker(const std::string &key) const
{
    // The result is null for an unknown key as well as for a row without a picker.
    for (size_t i = 0; i < Keys().size(); ++i)
        if (Keys()[i] == key)
            return pickers_[i];
    return nullptr;
}

namespace {

bool asksForTls(const std::string &url)
{
    // A missing item, "tls=" and "tls=0" all count as off; any other value, such as "tls=1",
    // counts as on.
    const std::string value = UrlItem(url, "tls");
    return !value.empty() && value != "0";
}

} // namespace

void TSecurityPane::ShowUrl(const std::string &url)
{
    tls_->setChecked(asksForTls(url));
    for (size_t i = 0; i < Keys().size(); ++i)
        if (fields_[i])
            fields_[i]->setText(QString::fromLocal8Bit(UrlItem(url, Keys()[i])));
}

std::string TSecurityPane::ApplyTo(const std::string &url) const
{
    // Only what the fields change is rewritten: an address whose fields
    // were left alone stays as it was, item order included, and so matches
    // its history entry.
    std::string out = url;
    for (size_t i = 0; i < Keys().size(); ++i) {
        if (!fields_[i]) {
            // On and off are compared, not the text: with "tls=0" and the box clear both sides are
            // false and the item stays. Clearing the box over "tls=1" passes an empty value, which
            // takes the item out.
            if (tls_->isChecked() != asksForTls(out))
                out = WithUrlItem(out, Keys()[i], tls_->isChecked() ? "1" : "");
            continue;
        }
        // Blanks around a pasted path are dropped, so a field holding only spaces counts as empty
        // and removes its item.
        const std::string value = fields_[i]->text().trimmed().toLocal8Bit().toStdString();
        if (value != UrlItem(out, Keys()[i]))
            out = WithUrlItem(out, Keys()[i], value);
    }
    return out;
}

} // namespace glintor
