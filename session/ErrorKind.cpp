// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/ErrorKind.h"

// lupdate reads the texts by this marker; without Qt here it only hands the text on.
#define QT_TRANSLATE_NOOP(context, text) text

// Holds the English wording of the program's errors and questions and turns a Problem into
// finished text. englishText passes a small fill function to wordProblem, which words the nested
// arguments first and then the problem that holds them. For a kind with a sentence, the fill
// function takes the pattern from sourceText and puts the worded arguments in with
// fillPlaceholders. Nothing here keeps state between calls. The pointers sourceText returns are to
// string literals, so they stay valid for the whole run, are not freed, and are not null even for
// a kind without words.
const char *sourceText(ErrorKind kind)
{
    // The switch has no default on purpose of the check: with one, the compiler could no longer
    // report an enumerator that lacks a case. The number of a kind comes from its place in the
    // enum, so the order of the cases here has no effect.
    switch (kind) {
    // These three have no sentence but must be listed, since the switch names each enumerator.
    // wordProblem deals with Text and Lines itself and does not ask for their pattern; a problem
    // of kind Count would come out as an empty text.
    case ErrorKind::Text:
    case ErrorKind::Lines:
    case ErrorKind::Count:
        return "";
    case ErrorKind::DeleteRecordQuestion:
        return QT_TRANSLATE_NOOP("Messages", "Delete record?");
    case ErrorKind::ConfirmCaption:
        return QT_TRANSLATE_NOOP("Messages", "Confirm");
    // The count arrives as already worded text, so whoever builds the problem turns the number
    // into a string. "(s)" serves one and many alike, because no plural form is chosen anywhere in
    // the filling. Neighbouring literals are joined without a separator, so the blank at the end
    // of a piece is what keeps "server." and "Discard" apart.
    case ErrorKind::RefreshDiscardQuestion:
        return QT_TRANSLATE_NOOP("Messages", "%1 change(s) could not be written to the server. "
                                             "Discard them and read the table again?");
    case ErrorKind::CloseDiscardQuestion:
        return QT_TRANSLATE_NOOP(
            "Messages", "%1 change(s) could not be written to the server. Close and discard them?");
    case ErrorKind::RefreshDiscardInDoubtQuestion:
        return QT_TRANSLATE_NOOP("Messages", "%1 change(s) may or may not have been written to the "
                                             "server. Discard them and read the table again?");
    case ErrorKind::CloseDiscardInDoubtQuestion:
        return QT_TRANSLATE_NOOP("Messages", "%1 change(s) may or may not have been written to the "
                                             "server. Close and discard them?");
    case ErrorKind::ApplicationErrorCaption:
        return QT_TRANSLATE_NOOP("Messages", "Application Error");
    case ErrorKind::UnexpectedError:
        return QT_TRANSLATE_NOOP("Messages", "Unexpected internal error");
    case ErrorKind::OperationAborted:
        return QT_TRANSLATE_NOOP("Messages", "Operation aborted");
    case ErrorKind::FullStop:
        return QT_TRANSLATE_NOOP("Messages", ".");

    case ErrorKind::FieldRequired:
        return QT_TRANSLATE_NOOP("Messages", "Field '%1' must have a value");
    // The value comes first and the field second. With the arguments "abc" and "Qty" the result is
    // "'abc' is not a valid integer value for field 'Qty'". Swapped arguments would still fill
    // without an error, so the order has to be kept where the problem is made.
    case ErrorKind::InvalidIntegerValue:
        return QT_TRANSLATE_NOOP("Messages", "'%1' is not a valid integer value for field '%2'");
    case ErrorKind::RecordLocked:
        return QT_TRANSLATE_NOOP("Messages", "Record locked by another user");
    case ErrorKind::RecordChanged:
        return QT_TRANSLATE_NOOP("Messages", "Record not found or changed by another user");
    case ErrorKind::MoreThanOneRecord:
        return QT_TRANSLATE_NOOP("Messages", "Update affected more than 1 record.");
    case ErrorKind::FieldNotFound:
        return QT_TRANSLATE_NOOP("Messages", "Field '%1' not found");
    // Three arguments in fixed order: field, expected, actual. SizeMismatch takes the same three
    // in the same order.
    case ErrorKind::TypeMismatch:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Type mismatch for field '%1', expecting: %2 actual: %3");
    case ErrorKind::SizeMismatch:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Size mismatch for field '%1', expecting: %2 actual: %3");
    case ErrorKind::RowsBeforeColumns:
        return QT_TRANSLATE_NOOP("Messages", "Rows arrived before their columns");
    case ErrorKind::NoColumns:
        return QT_TRANSLATE_NOOP("Messages", "%1: No columns returned by the query");
    case ErrorKind::ApplyBeforeRefresh:
        return QT_TRANSLATE_NOOP("Messages", "%1: Must apply updates before refreshing data");
    case ErrorKind::ClosedDataSet:
        return QT_TRANSLATE_NOOP("Messages",
                                 "%1: Cannot perform this operation on a closed dataset");
    case ErrorKind::EmptyDataSet:
        return QT_TRANSLATE_NOOP("Messages",
                                 "%1: Cannot perform this operation on an empty dataset");
    case ErrorKind::NotEditing:
        return QT_TRANSLATE_NOOP("Messages", "%1: Dataset not in edit or insert mode");
    case ErrorKind::InvalidCachedInteger:
        return QT_TRANSLATE_NOOP("Messages", "Invalid integer value in the record cache");
    case ErrorKind::CachedValueTooLong:
        return QT_TRANSLATE_NOOP("Messages", "Value too long for the record cache");
    case ErrorKind::RecordCacheFull:
        return QT_TRANSLATE_NOOP("Messages", "Record cache is full");
    case ErrorKind::MaxErrorsNotZero:
        return QT_TRANSLATE_NOOP("Messages", "%1: Only a maximum error count of 0 is supported");

    // %1 is the table and %2 the reason the lock failed, which can itself be a Problem with its
    // own sentence. The reason stands last, after the colon, so a long or multi-line text does not
    // break up the explanation.
    case ErrorKind::NoRollbackCannotLock:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Changes to the table %1 cannot be undone, so they are saved only "
                                 "while it is locked, and this account may not lock it (it needs "
                                 "the LOCK TABLES privilege): %2");
    case ErrorKind::NoRollbackInTransaction:
        return QT_TRANSLATE_NOOP("Messages", "Changes to the table %1 cannot be undone and are not "
                                             "saved inside a transaction");
    // Ends in a colon and has no placeholder, so the changes it announces must be supplied
    // separately, for instance as the following arguments of a Lines problem. Shown alone it would
    // announce nothing.
    case ErrorKind::SavedBeforeFailure:
        return QT_TRANSLATE_NOOP(
            "Messages", "These changes were saved before the failure and cannot be undone:");
    case ErrorKind::NoRollbackNote:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Note: changes to the table %1 cannot be undone (its engine has "
                                 "no transactions); each is saved for good, and only where it "
                                 "finds exactly one row.");

    case ErrorKind::LostDuringTransaction:
        return QT_TRANSLATE_NOOP("Messages",
                                 "The connection to the server was lost during the transaction");
    // This and InDoubtNotResent differ in what they tell the user happened next: here the table
    // was read again, there the changes are not sent again. Choosing the wrong one would misinform
    // the user about the state of the data. Both end in a colon and need the changes in question
    // after them.
    case ErrorKind::InDoubtReread:
        return QT_TRANSLATE_NOOP(
            "Messages", "The connection to the server was lost while changes were being saved, "
                        "and other changes to the same rows since then hide whether they were "
                        "saved. The table has been read again; please check:");
    case ErrorKind::InDoubtNotResent:
        return QT_TRANSLATE_NOOP(
            "Messages", "The connection to the server was lost while changes were being saved, "
                        "and other changes to the same rows since then hide whether they were "
                        "saved. They are not sent again; please check:");
    case ErrorKind::InDoubtKeptSince:
        return QT_TRANSLATE_NOOP(
            "Messages", "The changes made since are kept and will be saved with the next post:");
    // %1 is meant for a reason, and the lower-case fragments from InDoubtTableUnreadable to
    // InDoubtOtherServer fit there without a full stop. With InDoubtTableUnreadable holding the
    // text "x", the end reads "cannot be told yet: the table cannot be read: x".
    case ErrorKind::InDoubtUnknown:
        return QT_TRANSLATE_NOOP(
            "Messages", "The connection to the server was lost while changes were being saved, "
                        "and whether they were saved cannot be told yet: %1");
    case ErrorKind::InDoubtNothingResent:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "Nothing has been sent again; the next post asks again. The changes in doubt:");
    case ErrorKind::InDoubtTableUnreadable:
        return QT_TRANSLATE_NOOP("Messages", "the table cannot be read: %1");
    case ErrorKind::InDoubtSessionNotEnded:
        return QT_TRANSLATE_NOOP("Messages", "the session that sent them on %1 has not ended");
    // The server is %1 and the reason %2. The two kinds after this one take just the server, so a
    // reason passed to them as a second argument would be dropped silently: fillPlaceholders
    // ignores arguments that no placeholder asks for.
    case ErrorKind::InDoubtServerUnreachable:
        return QT_TRANSLATE_NOOP("Messages",
                                 "the server %1 that received them cannot be asked: %2");
    case ErrorKind::InDoubtServerUnidentified:
        return QT_TRANSLATE_NOOP("Messages",
                                 "the server %1 that received them cannot be identified");
    case ErrorKind::InDoubtOtherServer:
        return QT_TRANSLATE_NOOP("Messages",
                                 "the server answering at %1 is not the one that received them");
    // The three change kinds take the same four arguments in the same order, so code that
    // describes a change can build one argument list and vary just the kind. A translation may
    // reorder the placeholders, as they are found by number and not by position.
    case ErrorKind::ChangeAdded:
        return QT_TRANSLATE_NOOP("Messages", "added %1 %2, %3 %4");
    case ErrorKind::ChangeDeleted:
        return QT_TRANSLATE_NOOP("Messages", "deleted %1 %2, %3 %4");
    case ErrorKind::ChangeChanged:
        return QT_TRANSLATE_NOOP("Messages", "changed %1 %2, %3 %4");
    // A kind of its own rather than a plain text, so that it is translated when nested as an
    // argument. An empty Text argument would instead leave a bare gap in the sentence around it.
    case ErrorKind::EmptyValue:
        return QT_TRANSLATE_NOOP("Messages", "(empty)");

    case ErrorKind::CancelledWhileWaiting:
        return QT_TRANSLATE_NOOP("Messages", "Cancelled while waiting for the server");
    // The cancel sentences make different promises about the data: this one says that nothing was
    // saved, CancelledInDoubt that it may have been. They must be kept apart, since a user told
    // the wrong one could enter the same change twice.
    case ErrorKind::CancelledPending:
        return QT_TRANSLATE_NOOP(
            "Messages", "Cancelled while waiting for the server. The changes were not saved; "
                        "they are kept and sent again with the next save.");
    case ErrorKind::CancelledInDoubt:
        return QT_TRANSLATE_NOOP(
            "Messages", "Cancelled while waiting for the server. The changes may have been "
                        "saved; the next save checks the server's rows before anything is sent "
                        "again.");
    case ErrorKind::StartCancelled:
        return QT_TRANSLATE_NOOP("Messages", "Start cancelled while waiting for the server.");

    case ErrorKind::MissingDriverName:
        return QT_TRANSLATE_NOOP("Messages", "Missing DriverName property");
    case ErrorKind::LibraryNameNotSet:
        return QT_TRANSLATE_NOOP("Messages", "%1: DLL/Shared Library Name not Set");
    case ErrorKind::ConnectionNameMissing:
        return QT_TRANSLATE_NOOP("Messages", "Connection name missing");
    case ErrorKind::MissingDatabase:
        return QT_TRANSLATE_NOOP("Messages", "Missing Database property");
    case ErrorKind::UnableToLoad:
        return QT_TRANSLATE_NOOP("Messages", "Unable to Load %1");
    case ErrorKind::UnableToFindProcedure:
        return QT_TRANSLATE_NOOP("Messages", "Unable to Find Procedure %1");
    // Puts the setting's name in front of a fault. The HostList kinds begin in lower case to fit
    // here: HostListEmptyEntry with "2", nested in this kind, gives "HostName: server 2 of the
    // list is empty".
    case ErrorKind::HostNameFault:
        return QT_TRANSLATE_NOOP("Messages", "HostName: %1");
    case ErrorKind::HostListBadPort:
        return QT_TRANSLATE_NOOP("Messages", "server %1 of the list has no valid port (1-65535)");
    case ErrorKind::HostListEmptyEntry:
        return QT_TRANSLATE_NOOP("Messages", "server %1 of the list is empty");
    case ErrorKind::HostListBadBrackets:
        return QT_TRANSLATE_NOOP("Messages",
                                 "server %1 of the list has an unclosed or empty [address]");
    case ErrorKind::HostListTextAfterBrackets:
        return QT_TRANSLATE_NOOP("Messages", "server %1 of the list has text after its [address]");
    case ErrorKind::HostListNoHost:
        return QT_TRANSLATE_NOOP("Messages", "server %1 of the list has no host name");
    case ErrorKind::HostListBlankInName:
        return QT_TRANSLATE_NOOP("Messages", "server %1 of the list has a blank inside its name");
    case ErrorKind::Named:
        return QT_TRANSLATE_NOOP("Messages", "%1: %2");
    // %1 says which file it is, %2 is its path and %3 the reason it could not be read.
    case ErrorKind::UnreadableTlsFile:
        return QT_TRANSLATE_NOOP("Messages", "Cannot read the %1 file %2: %3");

    // The prefix for the driver's short status text; ServerErrorLine is the one for the server's
    // own message. Both nested in a Lines problem, with StatusConnectionFailed and the text "x",
    // give "dbExpress Error: [0x0015]: Connection failed", a line break, then "SQL Server Error:
    // x".
    case ErrorKind::DriverErrorLine:
        return QT_TRANSLATE_NOOP("Messages", "dbExpress Error: %1");
    case ErrorKind::ServerErrorLine:
        return QT_TRANSLATE_NOOP("Messages", "SQL Server Error: %1");
    case ErrorKind::UnknownErrorCode:
        return QT_TRANSLATE_NOOP("Messages", "dbExpress Error: Unknown Error Code '%1'");
    // The bracketed number is a fixed part of each status text and is not derived from the status
    // value. If a status were renumbered, these literals and their translations would have to be
    // changed by hand.
    case ErrorKind::StatusNoMemory:
        return QT_TRANSLATE_NOOP("Messages", "[0x0001]: Insufficient memory for operation");
    case ErrorKind::StatusInvalidHandle:
        return QT_TRANSLATE_NOOP("Messages", "[0x0003]: Invalid handle");
    case ErrorKind::StatusNotSupported:
        return QT_TRANSLATE_NOOP("Messages", "[0x0005]: Not supported");
    case ErrorKind::StatusInvalidParam:
        return QT_TRANSLATE_NOOP("Messages", "[0x0007]: Invalid parameter");
    case ErrorKind::StatusInvalidLogin:
        return QT_TRANSLATE_NOOP("Messages", "[0x000B]: Invalid username/password");
    case ErrorKind::StatusConnectionFailed:
        return QT_TRANSLATE_NOOP("Messages", "[0x0015]: Connection failed");
    case ErrorKind::StatusClientLibrary:
        return QT_TRANSLATE_NOOP("Messages", "[0x0017]: Unable to load the client library");
    // Starts in lower case and has no full stop, as does LibraryLacksFunction, so both read
    // properly after another sentence's colon.
    case ErrorKind::CannotLoadLibrary:
        return QT_TRANSLATE_NOOP("Messages", "cannot load %1");
    case ErrorKind::LibraryLacksFunction:
        return QT_TRANSLATE_NOOP("Messages", "%1 has no function %2");

    case ErrorKind::NotConnected:
        return QT_TRANSLATE_NOOP("Messages", "Not connected to a server");
    case ErrorKind::OutOfSync:
        return QT_TRANSLATE_NOOP(
            "Messages", "Commands out of sync: the rows of an open cursor have not all been read");
    case ErrorKind::ParameterCountMismatch:
        return QT_TRANSLATE_NOOP("Messages", "The statement has %1 parameters, %2 given");
    case ErrorKind::NotPrepared:
        return QT_TRANSLATE_NOOP("Messages", "The statement is not prepared");
    case ErrorKind::NoSuchParameter:
        return QT_TRANSLATE_NOOP("Messages", "No parameter at position %1");
    case ErrorKind::ParameterWithoutValue:
        return QT_TRANSLATE_NOOP("Messages", "No value for parameter %1");
    case ErrorKind::InvalidPort:
        return QT_TRANSLATE_NOOP("Messages", "Invalid port: %1");
    // The upper bound is an argument here, so the sentence follows the limit the caller applies.
    // The lower bound of 1 is fixed in the text.
    case ErrorKind::InvalidTimeLimit:
        return QT_TRANSLATE_NOOP("Messages", "Invalid time limit: %1 (whole seconds, 1 to %2)");
    case ErrorKind::NoClientHandle:
        return QT_TRANSLATE_NOOP("Messages", "Cannot allocate a client handle");
    case ErrorKind::UnknownIsolationLevel:
        return QT_TRANSLATE_NOOP("Messages", "Unknown isolation level %1");
    case ErrorKind::InvalidSslMode:
        return QT_TRANSLATE_NOOP("Messages", "Invalid SslMode: %1 (use disabled, preferred, "
                                             "required, verify_ca or verify_identity)");
    case ErrorKind::NoSystemAuthorities:
        return QT_TRANSLATE_NOOP(
            "Messages", "SslMode=%1 needs SslCa: no system certificate authorities were found");
    case ErrorKind::NoTlsOffered:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The server does not offer encrypted connections (TLS), which SslMode=%1 requires");
    case ErrorKind::NoTlsOfferedBecause:
        return QT_TRANSLATE_NOOP("Messages", "The server does not offer encrypted connections "
                                             "(TLS), which SslMode=%1 requires: %2");
    // The place of the SslMode value differs between the TLS kinds. It is %2 here and in
    // CertificateNotTrusted, after the host name or the authorities, but %1 in NoTlsOffered,
    // NoTlsOfferedBecause and TlsSetupFailed. Changing one kind for another therefore means
    // reordering its arguments too.
    case ErrorKind::CertificateNameMismatch:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The server's certificate is not valid for the host name %1 (SslMode=%2): %3");
    case ErrorKind::CertificateNotTrusted:
        return QT_TRANSLATE_NOOP("Messages", "The server's certificate does not verify against "
                                             "the authorities in %1 (SslMode=%2): %3");
    case ErrorKind::TlsSetupFailed:
        return QT_TRANSLATE_NOOP(
            "Messages", "The encrypted connection (TLS) could not be set up (SslMode=%1): %2");
    // Wraps another error: %1 is the complete earlier message, and the hint in brackets is added
    // behind it. The original cause stays readable, and the hint is offered as a second
    // possibility rather than a replacement.
    case ErrorKind::OrServerNeedsTls:
        return QT_TRANSLATE_NOOP("Messages", "%1 (or the server accepts only encrypted "
                                             "connections (TLS), and SslMode is disabled)");
    case ErrorKind::LoginMethodOld:
        return QT_TRANSLATE_NOOP(
            "Messages", "The server asked for the login method mysql_old_password, whose weak "
                        "scramble gives the password away: it is never used");
    case ErrorKind::LoginMethodRevealing:
        return QT_TRANSLATE_NOOP("Messages",
                                 "The server asked for the login method %1, which sends the "
                                 "password itself: it is used only over TLS with a certificate "
                                 "verified for the host name (SslMode=verify_identity) or over "
                                 "the local socket");
    case ErrorKind::LoginMethodSha256:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The server asked for the login method sha256_password, which sends the password "
            "itself: it is used only over TLS with a certificate verified for the host name "
            "(SslMode=verify_identity), over the local socket, or encrypted with the server's "
            "public key: add ServerPublicKey=/path/to/public_key.pem to [Params]");
    case ErrorKind::FullAuthenticationRefused:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The server asked for the password itself (caching_sha2_password full "
            "authentication, as at the first login after a server restart): it is sent only "
            "over TLS with a certificate verified for the host name (SslMode=verify_identity), "
            "over the local socket, or encrypted with the server's public key: add "
            "ServerPublicKey=/path/to/public_key.pem to [Params]");
    case ErrorKind::NotAPublicKey:
        return QT_TRANSLATE_NOOP("Messages", "The ServerPublicKey file %1 holds no PEM public key");
    case ErrorKind::PasswordEncryptionFailed:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The password could not be encrypted with the key in the ServerPublicKey file %1");
    case ErrorKind::GreetingUnchecked:
        return QT_TRANSLATE_NOOP("Messages",
                                 "The server's greeting could not be checked before the login, "
                                 "which SslMode=%1 requires: nothing of the login was sent");
    case ErrorKind::ConnectCancelled:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Lost connection to server: the connection attempt was cancelled");
    case ErrorKind::LoginMethodUnknown:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "The server asked for the login method %1, which this program does not use");
    case ErrorKind::LoginMethodNotAllowed:
        return QT_TRANSLATE_NOOP("Messages",
                                 "The server asked for a login method that is not allowed here");
    case ErrorKind::LoginMethodsUnrestricted:
        return QT_TRANSLATE_NOOP("Messages", "The client library cannot restrict the login "
                                             "methods; a newer MariaDB Connector/C (3.3 or "
                                             "later) is needed");

    case ErrorKind::SettingsFileNotOwn:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Settings file %1 belongs to another user, so it could make the "
                                 "program load code or send the password elsewhere; it is not used "
                                 "(make a copy of your own and chmod 600 it)");
    // The path is asked for twice, as %1 in the sentence and %2 in the command, so two arguments
    // are needed. With just one, the advice would read "chmod go-w %2" literally. ReadableKeyFile
    // and ReadableSettingsFile follow the same pattern.
    case ErrorKind::SettingsFileWritable:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Settings file %1 can be changed by other users, so it could make "
                                 "the program load code or send the password elsewhere; it is not "
                                 "used (chmod go-w %2)");
    case ErrorKind::SettingsFolderNotOwn:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Settings file %1 is in the folder %2, which belongs to another "
                                 "user, so it could make the program load code or send the "
                                 "password elsewhere; it is not used (move it to a folder of your "
                                 "own and chmod 600 it)");
    // Three arguments: the file, the folder it lies in, and the target of the chmod command. The
    // command must name the folder, because the folder's permissions are the fault described here,
    // not the file's.
    case ErrorKind::SettingsFolderWritable:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Settings file %1 is in the folder %2, which other users can "
                                 "change, so it could make the program load code or send the "
                                 "password elsewhere; it is not used (chmod go-w %3)");
    case ErrorKind::LibrarySearchPathWarning:
        return QT_TRANSLATE_NOOP("Messages",
                                 "Warning: LD_LIBRARY_PATH has an empty or relative element, so "
                                 "libraries may be loaded from the current folder: %1");
    case ErrorKind::RelativeLibraryPath:
        return QT_TRANSLATE_NOOP("Messages",
                                 "%1: a relative path; give a bare file name or an absolute path");
    case ErrorKind::LibraryNotFound:
        return QT_TRANSLATE_NOOP("Messages",
                                 "%1: cannot open shared object file: not found beside the program "
                                 "or in the system's library folders (%2)");
    // The range is written into the text, unlike the next kind, which gets the setting's name as
    // %1 and its upper limit as %2.
    case ErrorKind::BadPortSetting:
        return QT_TRANSLATE_NOOP("Messages", "Port: not a valid port (1-65535)");
    case ErrorKind::BadTimeLimitSetting:
        return QT_TRANSLATE_NOOP("Messages", "%1 must be a whole number of seconds from 1 to %2");
    case ErrorKind::ReadableKeyFile:
        return QT_TRANSLATE_NOOP("Messages", "Warning: the client key file %1 (SslKey) can be "
                                             "read by other users (chmod 600 %2).");
    // The four Keyring kinds from here to KeyringNoAnswer open with "%1.", an earlier error
    // followed by a full stop. That error should not bring its own full stop, or two would be
    // shown.
    case ErrorKind::KeyringNoService:
        return QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the "
                                             "desktop's keyring could not be asked: no secret "
                                             "service runs on the session bus");
    // The values after the earlier error are host, port, user and database, as %2 to %5.
    // KeyringLocked uses the same order, so the two can share an argument list.
    case ErrorKind::KeyringNoEntry:
        return QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the "
                                             "desktop's keyring holds no password for host %2, "
                                             "port %3, user %4, database %5");
    case ErrorKind::KeyringLocked:
        return QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the "
                                             "desktop's keyring is locked: its password for host "
                                             "%2, port %3, user %4, database %5 was not handed "
                                             "out");
    case ErrorKind::KeyringNoAnswer:
        return QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the "
                                             "desktop's keyring did not answer in time");
    case ErrorKind::SettingsLineFault:
        return QT_TRANSLATE_NOOP("Messages", "Settings file %1, line %2: %3");
    case ErrorKind::SectionHeaderUnclosed:
        return QT_TRANSLATE_NOOP("Messages", "a section header must end with \"]\"");
    // Some faults exist in two forms, one that quotes the name from the file and one that leaves
    // it out. The form without a name has no placeholder, so a name passed to it is not shown.
    case ErrorKind::UnknownSectionNamed:
        return QT_TRANSLATE_NOOP("Messages", "unknown section [%1]");
    case ErrorKind::UnknownSection:
        return QT_TRANSLATE_NOOP("Messages", "unknown section");
    case ErrorKind::ExpectedNameValue:
        return QT_TRANSLATE_NOOP("Messages", "expected name=value");
    case ErrorKind::SettingWithoutName:
        return QT_TRANSLATE_NOOP("Messages", "a setting has no name");
    case ErrorKind::SettingOutsideSectionNamed:
        return QT_TRANSLATE_NOOP("Messages",
                                 "the setting \"%1\" is outside [Connection] and [Params]");
    case ErrorKind::SettingOutsideSection:
        return QT_TRANSLATE_NOOP("Messages", "the setting is outside [Connection] and [Params]");
    case ErrorKind::UnknownConnectionSettingNamed:
        return QT_TRANSLATE_NOOP("Messages", "unknown setting \"%1\" in [Connection]");
    case ErrorKind::UnknownConnectionSetting:
        return QT_TRANSLATE_NOOP("Messages", "unknown setting in [Connection]");
    case ErrorKind::UnreadableSettingsFile:
        return QT_TRANSLATE_NOOP("Messages", "Cannot read settings file %1: %2");
    case ErrorKind::NotARegularFile:
        return QT_TRANSLATE_NOOP("Messages", "not a regular file");
    // The 1 MiB is part of the text, so a change of the limit needs a change here and in the
    // translations.
    case ErrorKind::SettingsFileTooLarge:
        return QT_TRANSLATE_NOOP("Messages", "Settings file %1 is larger than 1 MiB");
    case ErrorKind::ReadableSettingsFile:
        return QT_TRANSLATE_NOOP("Messages", "Warning: settings file %1 holds a password and "
                                             "other users can read it (chmod 600 %2).");
    case ErrorKind::KeyringSlow:
        return QT_TRANSLATE_NOOP("Messages", "Note: the desktop's secret service did not answer "
                                             "in time; going on without a password from it.");

    case ErrorKind::StartupException:
        return QT_TRANSLATE_NOOP("Messages", "Exception %1 in module %2 at %3.");
    case ErrorKind::FailureReason:
        return QT_TRANSLATE_NOOP("Messages", "Reason: %1");
    case ErrorKind::SettingsFileRead:
        return QT_TRANSLATE_NOOP("Messages", "Settings were read from %1 (see man quenmarrow).");
    case ErrorKind::SettingsFileNone:
        return QT_TRANSLATE_NOOP("Messages",
                                 "No settings file was found, so the built-in defaults were used; "
                                 "to change them, create %1 (see man quenmarrow).");
    }
    // Reached when the value is none of the enumerators, which a number cast to ErrorKind can be,
    // since the enum has a fixed underlying type. Returning an empty text keeps the std::string
    // built from the result in englishText valid; a null pointer there would be undefined
    // behaviour.
    return "";
}

// Reads the pattern once from left to right and appends to a separate string, so inserted text is
// not searched again. Pattern "%1: %2" with "%2" and "b" gives "%2: b". Just one digit is read, so
// "%10" means argument 1 followed by "0".
std::string fillPlaceholders(const std::string &pattern, const std::vector<std::string> &args,
                             bool (*closesUp)(std::string_view argument))
{
    std::string out;
    // The 32 extra bytes are room for the arguments. Longer results still work, as the string
    // grows; the reserve just saves reallocations.
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // The bound is tested before the next character is read, so a "%" at the very end is
        // copied as it stands. "%0" and "%%" are not placeholders either: in "%%1" the first "%"
        // is copied and the "%1" after it is filled.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // Turns the digit into a zero-based index: '1' gives 0 and '9' gives 8.
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // With two arguments, "%3" gives n = 2 and fails this test. The "%" is then copied
            // below and the "3" in the next round, which leaves the placeholder visible instead of
            // reading past the vector.
            if (n < args.size()) {
                // closesUp may be null and is tested before the call; out is tested for being
                // empty because back() on an empty string is undefined. The blank must go before
                // the argument is appended. If "b" closes up, "%1: %2" with "a" and "b" goes from
                // "a: " to "a:" and ends as "a:b". At most one blank is removed.
                if (closesUp && closesUp(args[n]) && !out.empty() && out.back() == ' ')
                    out.pop_back();
                out += args[n];
                // Steps onto the digit, and the loop's own increment then steps past it. Without
                // this the digit would be copied after the argument. The continue likewise keeps
                // the "%" held in c from being appended.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Works from the inside out by calling itself for each argument with the same fill, so a nested
// sentence is in the same language as the one around it. The recursion ends because a Problem owns
// its arguments by value and so cannot contain itself. serverCode plays no part in the wording.
std::string wordProblem(const Problem &problem, SentenceFill fill)
{
    std::vector<std::string> args;
    args.reserve(problem.args.size());
    for (const Problem &arg : problem.args)
        args.push_back(wordProblem(arg, fill));
    switch (problem.kind) {
    // The text skips the placeholder step, so a server message containing "%1" comes out
    // unchanged. Any arguments of a Text problem are ignored.
    case ErrorKind::Text:
        return problem.text;
    case ErrorKind::Lines: {
        std::string joined;
        // The separator goes in front of each argument but the first, so there is no line break at
        // the end. No arguments give an empty text, and one gives just itself. An empty argument
        // still takes a line: "a", "" and "b" give "a", a blank line, then "b".
        for (std::size_t i = 0; i < args.size(); ++i)
            joined += (i ? "\r\n" : "") + args[i];
        return joined;
    }
    // A new kind with a sentence needs no change here. Kinds without arguments go through fill as
    // well, since that is where their words come from.
    default:
        return fill(problem.kind, args);
    }
}

std::string englishText(const Problem &problem)
{
    // The lambda must not capture anything, because SentenceFill is a plain function pointer and a
    // capturing lambda does not convert to one. closesUp is left at its null default, so English
    // keeps the blanks of its patterns.
    return wordProblem(problem, [](ErrorKind kind, const std::vector<std::string> &args) {
        return fillPlaceholders(sourceText(kind), args);
    });
}
