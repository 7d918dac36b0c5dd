// The connect dialog's fields for a router that asks who the user is or
// speaks TLS: the user name, TLS, the CA, the client certificate and its
// key, a credentials file and an nkey seed file, each file with a picker
// and each field with an example of what it expects.  The fields are the
// address's items: they show what the address says and write back into it.
// The password is no field: it comes from --password-file or
// MORVA_PASSWORD, so that it is never typed into a window or a history.
#pragma once

#include <QGroupBox>

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace glintor {

class TSecurityPane : public QGroupBox {
    Q_OBJECT
public:
    explicit TSecurityPane(QWidget *parent = nullptr);

    // Fills the fields from the address's items.
    void ShowUrl(const std::string &url);
    // The address with the fields' items in place of its own.  Throws
    // std::invalid_argument for a value that an address cannot carry.
    std::string ApplyTo(const std::string &url) const;

    // The address keys in the order of the fields.
    static const std::vector<std::string> &Keys();
    QLineEdit *Field(const std::string &key) const;
    QCheckBox *TlsCheck() const { return tls_; }
    // The picker button of a file field, null for the user name.
    QToolButton *Picker(const std::string &key) const;

private:
    QCheckBox *tls_;
    std::vector<QLineEdit *> fields_;   // by Keys(), TLS's place empty
    std::vector<QToolButton *> pickers_;
};

} // namespace glintor
