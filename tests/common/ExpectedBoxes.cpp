/*
 * Builds the message boxes the tests expect the upgrade to show. Each is a RecordedBox of text,
 * the shared title kTitle and a numeric style. The fixed ones are constants, while M2, M3 and M7
 * splice a version, or an error's system text and a path, into their text. Lines inside one
 * message are separated by "\r\n".
 */
#include "tests/common/ExpectedBoxes.h"

#include "support/Failure.h"

const RecordedBox kM1{L"Non è stata trovata nessuna installazione da aggiornare.\r\nAggiornamento non effettuato.",
                      kTitle, 64};

RecordedBox M2(const std::wstring& v) {
    // For v = L"2.0" the text reads "...su questo computer (2.0) è troppo bassa...", with the
    // second sentence after a "\r\n".
    return {L"La versione installata su questo computer (" + v +
                L") è troppo bassa per essere aggiornata con questo upgrade.\r\n"
                L"Prelevare l'aggiornamento appropriato alla versione installata.",
            kTitle, 48};
}

RecordedBox M3(const std::wstring& v) {
    return {L"Questo aggiornamento è meno recente della versione installata (" + v +
                L")\r\ne non può quindi essere utilizzato.",
            kTitle, 48};
}

const RecordedBox kM4{L"Assicurarsi che l'applicazione da aggiornare sia attualmente chiusa.", kTitle, 0};
const RecordedBox kM5{L"Aggiornamento concluso con successo.", kTitle, 64};
const RecordedBox kM6{
    L"Aggiornamento concluso con successo.\r\nPer verificare l'upgrade lanciare il programma e\r\n"
    L"controllare la versione del pacchetto nel menu 'Informazioni su'.",
    kTitle, 64};

RecordedBox M7(DWORD code, const std::wstring& path) { return {SystemErrorText(code) + L"\r\n" + path, kTitle, 0}; }

const RecordedBox kM8{L"Aggiornamento non effettuato.", kTitle, 64};

const RecordedBox kAlreadyRunning{
    L"Un altro aggiornamento è già in corso su questo computer.\r\nAggiornamento non effettuato.", kTitle, 64};
