// Start-up checks of the form of CONFIG.OWG, before the door reads its
// record: a file holding owlgate-config's text form instead of the record,
// and a file longer than the one record the door reads.
#ifndef OWLGATE_SESSION_CONFIG_FILE_CHECK_H_
#define OWLGATE_SESSION_CONFIG_FILE_CHECK_H_

namespace owlgate {

// CONFIG.OWG holds the text form: the operator's line ("this is the text
// form; write it with owlgate-config write"), the caller's polite line,
// then the door ends with exit code 1, the code of a configuration it
// cannot use. A file longer than one record: one warning line for the
// operator, and the door goes on with the first record. A missing file, or
// one shorter than a record that is no text, is left to the checks after.
void CheckDoorConfigForm();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_CONFIG_FILE_CHECK_H_
