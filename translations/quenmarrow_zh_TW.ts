<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en">
<context>
    <name>FindBox</name>
    <message>
        <source>Only matching records</source>
        <translation>只顯示符合的記錄</translation>
    </message>
    <message>
        <source>Records shown</source>
        <translation>顯示的記錄</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 筆，共 %2 筆</translation>
    </message>
    <message>
        <source>%1 or more of %2</source>
        <translation>%1 筆以上，共 %2 筆</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>尋找</translation>
    </message>
    <message>
        <source>Name or number</source>
        <translation>名稱或號碼</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>找不到符合的資料</translation>
    </message>
    <message>
        <source>Continued from the bottom</source>
        <translation>已從底部繼續尋找</translation>
    </message>
    <message>
        <source>Continued from the top</source>
        <translation>已從頂端繼續尋找</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Delete record?</source>
        <translation>要刪除這筆記錄嗎？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>%1 change(s) could not be written to the server. Discard them and read the table again?</source>
        <translation>有 %1 項變更無法寫入伺服器。要捨棄這些變更，重新讀取資料表嗎？</translation>
    </message>
    <message>
        <source>%1 change(s) could not be written to the server. Close and discard them?</source>
        <translation>有 %1 項變更無法寫入伺服器。要關閉並捨棄這些變更嗎？</translation>
    </message>
    <message>
        <source>Unexpected internal error</source>
        <translation>發生未預期的內部錯誤</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; must have a value</source>
        <translation>欄位「%1」必須填入值</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value for field &apos;%2&apos;</source>
        <translation>「%1」不是欄位「%2」的有效整數</translation>
    </message>
    <message>
        <source>Record not found or changed by another user</source>
        <translation>找不到這筆記錄，或已被其他使用者修改</translation>
    </message>
    <message>
        <source>Record locked by another user</source>
        <translation>這筆記錄正被其他使用者鎖定</translation>
    </message>
    <message>
        <source>Update affected more than 1 record.</source>
        <translation>這次更新影響了不只一筆記錄。</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>找不到欄位「%1」</translation>
    </message>
    <message>
        <source>Type mismatch for field &apos;%1&apos;, expecting: %2 actual: %3</source>
        <translation>欄位「%1」的型別不符，應為 %2，實際為 %3</translation>
    </message>
    <message>
        <source>Size mismatch for field &apos;%1&apos;, expecting: %2 actual: %3</source>
        <translation>欄位「%1」的長度不符，應為 %2，實際為 %3</translation>
    </message>
    <message>
        <source>Rows arrived before their columns</source>
        <translation>資料列比欄位資訊先送達</translation>
    </message>
    <message>
        <source>%1: No columns returned by the query</source>
        <translation>%1：查詢沒有傳回任何欄位</translation>
    </message>
    <message>
        <source>%1: Must apply updates before refreshing data</source>
        <translation>%1：必須先將變更寫入伺服器，才能重新整理資料</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on a closed dataset</source>
        <translation>%1：資料集已關閉，無法執行此操作</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on an empty dataset</source>
        <translation>%1：資料集是空的，無法執行此操作</translation>
    </message>
    <message>
        <source>%1: Dataset not in edit or insert mode</source>
        <translation>%1：資料集不在編輯或新增狀態</translation>
    </message>
    <message>
        <source>Invalid integer value in the record cache</source>
        <translation>記錄快取中有無效的整數值</translation>
    </message>
    <message>
        <source>Value too long for the record cache</source>
        <translation>值太長，記錄快取放不下</translation>
    </message>
    <message>
        <source>Record cache is full</source>
        <translation>記錄快取已滿</translation>
    </message>
    <message>
        <source>The connection to the server was lost during the transaction</source>
        <translation>交易進行中與伺服器的連線中斷了</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and other changes to the same rows since then hide whether they were saved. The table has been read again; please check:</source>
        <translation>儲存變更時與伺服器的連線中斷了，之後又有人修改了相同的資料列，因此無法確定變更是否已儲存。已重新讀取資料表，請檢查：</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and other changes to the same rows since then hide whether they were saved. They are not sent again; please check:</source>
        <translation>儲存變更時與伺服器的連線中斷了，之後又有人修改了相同的資料列，因此無法確定變更是否已儲存。這些變更不會再次送出，請檢查：</translation>
    </message>
    <message>
        <source>The changes made since are kept and will be saved with the next post:</source>
        <translation>之後所做的變更已保留，會在下次儲存時一併寫入：</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and whether they were saved cannot be told yet: %1</source>
        <translation>儲存變更時與伺服器的連線中斷了，目前還無法確定變更是否已儲存：%1</translation>
    </message>
    <message>
        <source>the table cannot be read: %1</source>
        <translation>無法讀取資料表：%1</translation>
    </message>
    <message>
        <source>the session that sent them on %1 has not ended</source>
        <translation>在 %1 上送出這些變更的工作階段尚未結束</translation>
    </message>
    <message>
        <source>the server %1 that received them cannot be asked: %2</source>
        <translation>無法詢問收到這些變更的伺服器 %1：%2</translation>
    </message>
    <message>
        <source>the server %1 that received them cannot be identified</source>
        <translation>無法辨識收到這些變更的伺服器 %1</translation>
    </message>
    <message>
        <source>the server answering at %1 is not the one that received them</source>
        <translation>在 %1 回應的伺服器並不是收到這些變更的那一台</translation>
    </message>
    <message>
        <source>Nothing has been sent again; the next post asks again. The changes in doubt:</source>
        <translation>沒有任何變更被再次送出，下次儲存時會再確認一次。不確定是否已儲存的變更：</translation>
    </message>
    <message>
        <source>%1: Only a maximum error count of 0 is supported</source>
        <translation>%1：錯誤數上限只支援 0</translation>
    </message>
    <message>
        <source>added %1 %2, %3 %4</source>
        <translation>新增 %1 %2，%3 %4</translation>
    </message>
    <message>
        <source>deleted %1 %2, %3 %4</source>
        <translation>刪除 %1 %2，%3 %4</translation>
    </message>
    <message>
        <source>changed %1 %2, %3 %4</source>
        <translation>修改 %1 %2，%3 %4</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空值）</translation>
    </message>
    <message>
        <source>Missing DriverName property</source>
        <translation>缺少 DriverName 設定</translation>
    </message>
    <message>
        <source>%1: DLL/Shared Library Name not Set</source>
        <translation>%1：未設定共用程式庫名稱</translation>
    </message>
    <message>
        <source>Connection name missing</source>
        <translation>缺少連線名稱</translation>
    </message>
    <message>
        <source>Missing Database property</source>
        <translation>缺少 Database 設定</translation>
    </message>
    <message>
        <source>Unable to Load %1</source>
        <translation>無法載入 %1</translation>
    </message>
    <message>
        <source>Unable to Find Procedure %1</source>
        <translation>找不到函式 %1</translation>
    </message>
    <message>
        <source>HostName: %1</source>
        <translation>HostName：%1</translation>
    </message>
    <message>
        <source>server %1 of the list has no valid port (1-65535)</source>
        <translation>清單中第 %1 項的連接埠無效（須為 1-65535）</translation>
    </message>
    <message>
        <source>server %1 of the list is empty</source>
        <translation>清單中第 %1 項是空白的</translation>
    </message>
    <message>
        <source>server %1 of the list has an unclosed or empty [address]</source>
        <translation>清單中第 %1 項的 [位址] 沒有結尾或是空的</translation>
    </message>
    <message>
        <source>server %1 of the list has text after its [address]</source>
        <translation>清單中第 %1 項的 [位址] 後面還有文字</translation>
    </message>
    <message>
        <source>server %1 of the list has no host name</source>
        <translation>清單中第 %1 項沒有主機名稱</translation>
    </message>
    <message>
        <source>server %1 of the list has a blank inside its name</source>
        <translation>清單中第 %1 項的名稱中有空白</translation>
    </message>
    <message>
        <source>Cannot read the %1 file %2: %3</source>
        <translation>無法讀取 %1 檔案 %2：%3</translation>
    </message>
    <message>
        <source>dbExpress Error: %1</source>
        <translation>資料庫驅動程式錯誤：%1</translation>
    </message>
    <message>
        <source>SQL Server Error: %1</source>
        <translation>SQL 伺服器錯誤：%1</translation>
    </message>
    <message>
        <source>dbExpress Error: Unknown Error Code &apos;%1&apos;</source>
        <translation>資料庫驅動程式錯誤：未知的錯誤代碼「%1」</translation>
    </message>
    <message>
        <source>[0x0001]: Insufficient memory for operation</source>
        <translation>[0x0001]：記憶體不足，無法執行操作</translation>
    </message>
    <message>
        <source>[0x0003]: Invalid handle</source>
        <translation>[0x0003]：無效的控制代碼</translation>
    </message>
    <message>
        <source>[0x0005]: Not supported</source>
        <translation>[0x0005]：不支援</translation>
    </message>
    <message>
        <source>[0x0007]: Invalid parameter</source>
        <translation>[0x0007]：無效的參數</translation>
    </message>
    <message>
        <source>[0x000B]: Invalid username/password</source>
        <translation>[0x000B]：使用者名稱或密碼錯誤</translation>
    </message>
    <message>
        <source>[0x0015]: Connection failed</source>
        <translation>[0x0015]：連線失敗</translation>
    </message>
    <message>
        <source>[0x0017]: Unable to load the client library</source>
        <translation>[0x0017]：無法載入用戶端程式庫</translation>
    </message>
    <message>
        <source>Not connected to a server</source>
        <translation>尚未連線到伺服器</translation>
    </message>
    <message>
        <source>Commands out of sync: the rows of an open cursor have not all been read</source>
        <translation>指令順序錯亂：開啟中的游標還有資料列沒有讀完</translation>
    </message>
    <message>
        <source>The statement has %1 parameters, %2 given</source>
        <translation>陳述式有 %1 個參數，但提供了 %2 個</translation>
    </message>
    <message>
        <source>The statement is not prepared</source>
        <translation>陳述式尚未準備好</translation>
    </message>
    <message>
        <source>No parameter at position %1</source>
        <translation>位置 %1 沒有參數</translation>
    </message>
    <message>
        <source>No value for parameter %1</source>
        <translation>參數 %1 沒有值</translation>
    </message>
    <message>
        <source>Invalid port: %1</source>
        <translation>無效的連接埠：%1</translation>
    </message>
    <message>
        <source>Cannot allocate a client handle</source>
        <translation>無法配置用戶端控制代碼</translation>
    </message>
    <message>
        <source>Unknown isolation level %1</source>
        <translation>未知的隔離等級 %1</translation>
    </message>
    <message>
        <source>Invalid SslMode: %1 (use disabled, preferred, required, verify_ca or verify_identity)</source>
        <translation>無效的 SslMode：%1（請使用 disabled、preferred、required、verify_ca 或 verify_identity）</translation>
    </message>
    <message>
        <source>SslMode=%1 needs SslCa: no system certificate authorities were found</source>
        <translation>SslMode=%1 需要 SslCa：系統中找不到任何憑證授權單位</translation>
    </message>
    <message>
        <source>The server does not offer encrypted connections (TLS), which SslMode=%1 requires: %2</source>
        <translation>伺服器不提供加密連線（TLS），但 SslMode=%1 要求加密：%2</translation>
    </message>
    <message>
        <source>The server does not offer encrypted connections (TLS), which SslMode=%1 requires</source>
        <translation>伺服器不提供加密連線（TLS），但 SslMode=%1 要求加密</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not valid for the host name %1 (SslMode=%2): %3</source>
        <translation>伺服器的憑證不適用於主機名稱 %1（SslMode=%2）：%3</translation>
    </message>
    <message>
        <source>The server&apos;s certificate does not verify against the authorities in %1 (SslMode=%2): %3</source>
        <translation>無法以 %1 中的憑證授權單位驗證伺服器的憑證（SslMode=%2）：%3</translation>
    </message>
    <message>
        <source>The encrypted connection (TLS) could not be set up (SslMode=%1): %2</source>
        <translation>無法建立加密連線（TLS，SslMode=%1）：%2</translation>
    </message>
    <message>
        <source>%1 (or the server accepts only encrypted connections (TLS), and SslMode is disabled)</source>
        <translation>%1（或是伺服器只接受加密連線（TLS），而 SslMode 設為 disabled）</translation>
    </message>
    <message>
        <source>The server asked for the login method mysql_old_password, whose weak scramble gives the password away: it is never used</source>
        <translation>伺服器要求使用登入方式 mysql_old_password，它的弱雜湊會洩漏密碼：本程式一律不使用</translation>
    </message>
    <message>
        <source>The server asked for the login method %1, which this program does not use</source>
        <translation>伺服器要求使用登入方式 %1，本程式不使用這種方式</translation>
    </message>
    <message>
        <source>The server asked for a login method that is not allowed here</source>
        <translation>伺服器要求使用的登入方式在此不允許</translation>
    </message>
    <message>
        <source>The client library cannot restrict the login methods; a newer MariaDB Connector/C (3.3 or later) is needed</source>
        <translation>用戶端程式庫無法限制登入方式，需要較新的 MariaDB Connector/C（3.3 或更新版本）</translation>
    </message>
    <message>
        <source>Port: not a valid port (1-65535)</source>
        <translation>Port：不是有效的連接埠（須為 1-65535）</translation>
    </message>
    <message>
        <source>Warning: the client key file %1 (SslKey) can be read by other users (chmod 600 %2).</source>
        <translation>警告：其他使用者可以讀取用戶端金鑰檔 %1（SslKey），請執行 chmod 600 %2。</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring could not be asked: no secret service runs on the session bus</source>
        <translation>%1。設定檔中沒有密碼，也無法向桌面的密碼鑰匙圈查詢：工作階段匯流排上沒有執行任何密碼服務</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring holds no password for host %2, port %3, user %4, database %5</source>
        <translation>%1。設定檔中沒有密碼，而桌面的密碼鑰匙圈中沒有主機 %2、連接埠 %3、使用者 %4、資料庫 %5 的密碼</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring is locked: its password for host %2, port %3, user %4, database %5 was not handed out</source>
        <translation>%1。設定檔中沒有密碼，而桌面的密碼鑰匙圈已鎖定，無法取得主機 %2、連接埠 %3、使用者 %4、資料庫 %5 的密碼</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring did not answer in time</source>
        <translation>%1。設定檔中沒有密碼，而桌面的密碼鑰匙圈沒有及時回應</translation>
    </message>
    <message>
        <source>Settings file %1, line %2: %3</source>
        <translation>設定檔 %1 第 %2 行：%3</translation>
    </message>
    <message>
        <source>a section header must end with &quot;]&quot;</source>
        <translation>區段標題必須以「]」結尾</translation>
    </message>
    <message>
        <source>unknown section [%1]</source>
        <translation>未知的區段 [%1]</translation>
    </message>
    <message>
        <source>unknown section</source>
        <translation>未知的區段</translation>
    </message>
    <message>
        <source>expected name=value</source>
        <translation>格式應為「name=value」</translation>
    </message>
    <message>
        <source>a setting has no name</source>
        <translation>有一項設定沒有名稱</translation>
    </message>
    <message>
        <source>the setting &quot;%1&quot; is outside [Connection] and [Params]</source>
        <translation>設定「%1」不在 [Connection] 或 [Params] 區段內</translation>
    </message>
    <message>
        <source>the setting is outside [Connection] and [Params]</source>
        <translation>此設定不在 [Connection] 或 [Params] 區段內</translation>
    </message>
    <message>
        <source>unknown setting &quot;%1&quot; in [Connection]</source>
        <translation>[Connection] 中有未知的設定「%1」</translation>
    </message>
    <message>
        <source>unknown setting in [Connection]</source>
        <translation>[Connection] 中有未知的設定</translation>
    </message>
    <message>
        <source>Cannot read settings file %1: %2</source>
        <translation>無法讀取設定檔 %1：%2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是一般檔案</translation>
    </message>
    <message>
        <source>Settings file %1 is larger than 1 MiB</source>
        <translation>設定檔 %1 超過 1 MiB</translation>
    </message>
    <message>
        <source>Warning: settings file %1 holds a password and other users can read it (chmod 600 %2).</source>
        <translation>警告：設定檔 %1 含有密碼，而且其他使用者也能讀取（請執行 chmod 600 %2）。</translation>
    </message>
    <message>
        <source>Note: the desktop&apos;s secret service did not answer in time; going on without a password from it.</source>
        <translation>注意：桌面的密碼服務沒有及時回應，將在沒有密碼的情況下繼續。</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>應用程式錯誤</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.</source>
        <translation>模組 %2 的位址 %3 發生例外狀況 %1。</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server. The changes were not saved; they are kept and sent again with the next save.</source>
        <translation>等待伺服器回應時已取消。變更尚未儲存，會保留下來，下次儲存時再送出。</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server. The changes may have been saved; the next save checks the server&apos;s rows before anything is sent again.</source>
        <translation>等待伺服器回應時已取消。變更可能已經儲存；下次儲存時會先核對伺服器上的資料列，再決定是否重新送出。</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server</source>
        <translation>等待伺服器回應時已取消</translation>
    </message>
    <message>
        <source>Start cancelled while waiting for the server.</source>
        <translation>等待伺服器回應時已取消啟動。</translation>
    </message>
    <message>
        <source>%1 must be a whole number of seconds from 1 to %2</source>
        <translation>%1 必須是 1 到 %2 之間的整數秒數</translation>
    </message>
    <message>
        <source>Operation aborted</source>
        <translation>操作已中止</translation>
    </message>
    <message>
        <source>.</source>
        <translation>。</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Invalid time limit: %1 (whole seconds, 1 to %2)</source>
        <translation>無效的時間限制：%1（須為 1 到 %2 的整數秒）</translation>
    </message>
    <message>
        <source>Settings were read from %1 (see man quenmarrow).</source>
        <translation>已讀取設定檔 %1（詳見 man quenmarrow）。</translation>
    </message>
    <message>
        <source>No settings file was found, so the built-in defaults were used; to change them, create %1 (see man quenmarrow).</source>
        <translation>找不到設定檔，因此使用了內建的預設值；如要變更，請建立 %1（詳見 man quenmarrow）。</translation>
    </message>
    <message>
        <source>cannot load %1</source>
        <translation>無法載入 %1</translation>
    </message>
    <message>
        <source>%1 has no function %2</source>
        <translation>%1 中沒有函式 %2</translation>
    </message>
    <message>
        <source>Changes to the table %1 cannot be undone, so they are saved only while it is locked, and this account may not lock it (it needs the LOCK TABLES privilege): %2</source>
        <translation>對資料表 %1 的變更無法復原，因此只在鎖定它時儲存，但此帳號不能鎖定它（需要 LOCK TABLES 權限）：%2</translation>
    </message>
    <message>
        <source>Changes to the table %1 cannot be undone and are not saved inside a transaction</source>
        <translation>對資料表 %1 的變更無法復原，不能在交易中儲存</translation>
    </message>
    <message>
        <source>These changes were saved before the failure and cannot be undone:</source>
        <translation>下列變更已在失敗之前儲存，無法復原：</translation>
    </message>
    <message>
        <source>Note: changes to the table %1 cannot be undone (its engine has no transactions); each is saved for good, and only where it finds exactly one row.</source>
        <translation>注意：對資料表 %1 的變更無法復原（其儲存引擎不支援交易）；每項變更都會永久儲存，而且只在恰好找到一列時才儲存。</translation>
    </message>
    <message>
        <source>Settings file %1 belongs to another user, so it could make the program load code or send the password elsewhere; it is not used (make a copy of your own and chmod 600 it)</source>
        <translation>設定檔 %1 屬於其他使用者，可能讓程式載入程式碼或把密碼送往別處，因此不予使用（請複製一份屬於自己的檔案，並執行 chmod 600）</translation>
    </message>
    <message>
        <source>Settings file %1 can be changed by other users, so it could make the program load code or send the password elsewhere; it is not used (chmod go-w %2)</source>
        <translation>設定檔 %1 可被其他使用者修改，可能讓程式載入程式碼或把密碼送往別處，因此不予使用（請執行 chmod go-w %2）</translation>
    </message>
    <message>
        <source>Settings file %1 is in the folder %2, which belongs to another user, so it could make the program load code or send the password elsewhere; it is not used (move it to a folder of your own and chmod 600 it)</source>
        <translation>設定檔 %1 所在的資料夾 %2 屬於其他使用者，可能讓程式載入程式碼或把密碼送往別處，因此不予使用（請把它移到自己的資料夾，並執行 chmod 600）</translation>
    </message>
    <message>
        <source>Settings file %1 is in the folder %2, which other users can change, so it could make the program load code or send the password elsewhere; it is not used (chmod go-w %3)</source>
        <translation>設定檔 %1 所在的資料夾 %2 可被其他使用者修改，可能讓程式載入程式碼或把密碼送往別處，因此不予使用（請執行 chmod go-w %3）</translation>
    </message>
    <message>
        <source>Warning: LD_LIBRARY_PATH has an empty or relative element, so libraries may be loaded from the current folder: %1</source>
        <translation>警告：LD_LIBRARY_PATH 含有空白或相對的項目，程式庫可能從目前的資料夾載入：%1</translation>
    </message>
    <message>
        <source>%1: a relative path; give a bare file name or an absolute path</source>
        <translation>%1：這是相對路徑；請只寫檔名或寫絕對路徑</translation>
    </message>
    <message>
        <source>%1: cannot open shared object file: not found beside the program or in the system&apos;s library folders (%2)</source>
        <translation>%1：無法開啟共用程式庫：在程式旁邊和系統的程式庫資料夾（%2）中都找不到</translation>
    </message>
    <message>
        <source>The server asked for the login method %1, which sends the password itself: it is used only over TLS with a certificate verified for the host name (SslMode=verify_identity) or over the local socket</source>
        <translation>伺服器要求使用登入方式 %1，它會以明文傳送密碼：只有在憑證經過主機名稱驗證的 TLS 連線（SslMode=verify_identity）或本機通訊端上才會使用</translation>
    </message>
    <message>
        <source>The server asked for the login method sha256_password, which sends the password itself: it is used only over TLS with a certificate verified for the host name (SslMode=verify_identity), over the local socket, or encrypted with the server&apos;s public key: add ServerPublicKey=/path/to/public_key.pem to [Params]</source>
        <translation>伺服器要求使用登入方式 sha256_password，它會以明文傳送密碼：只有在憑證經過主機名稱驗證的 TLS 連線（SslMode=verify_identity）、本機通訊端上，或以伺服器的公開金鑰加密時才會使用：請在 [Params] 加入 ServerPublicKey=/path/to/public_key.pem</translation>
    </message>
    <message>
        <source>The server asked for the password itself (caching_sha2_password full authentication, as at the first login after a server restart): it is sent only over TLS with a certificate verified for the host name (SslMode=verify_identity), over the local socket, or encrypted with the server&apos;s public key: add ServerPublicKey=/path/to/public_key.pem to [Params]</source>
        <translation>伺服器要求直接提供密碼（caching_sha2_password 完整驗證，例如伺服器重新啟動後的第一次登入）：密碼只會透過憑證經過主機名稱驗證的 TLS 連線（SslMode=verify_identity）、本機通訊端，或以伺服器的公開金鑰加密後傳送：請在 [Params] 加入 ServerPublicKey=/path/to/public_key.pem</translation>
    </message>
    <message>
        <source>The ServerPublicKey file %1 holds no PEM public key</source>
        <translation>ServerPublicKey 檔案 %1 不含 PEM 公開金鑰</translation>
    </message>
    <message>
        <source>The password could not be encrypted with the key in the ServerPublicKey file %1</source>
        <translation>無法以 ServerPublicKey 檔案 %1 中的金鑰加密密碼</translation>
    </message>
    <message>
        <source>The server&apos;s greeting could not be checked before the login, which SslMode=%1 requires: nothing of the login was sent</source>
        <translation>無法在登入前檢查伺服器的問候訊息，但 SslMode=%1 要求檢查：登入資料一概未送出</translation>
    </message>
    <message>
        <source>Lost connection to server: the connection attempt was cancelled</source>
        <translation>與伺服器的連線中斷：連線嘗試已取消</translation>
    </message>
    <message>
        <source>%1 change(s) may or may not have been written to the server. Discard them and read the table again?</source>
        <translation>有 %1 項變更可能已寫入伺服器，也可能沒有。要捨棄這些變更，重新讀取資料表嗎？</translation>
    </message>
    <message>
        <source>%1 change(s) may or may not have been written to the server. Close and discard them?</source>
        <translation>有 %1 項變更可能已寫入伺服器，也可能沒有。要關閉並捨棄這些變更嗎？</translation>
    </message>
</context>
<context>
    <name>ProgressWindow</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Reading rows… %1</source>
        <translation>正在讀取資料…已讀取 %1 筆</translation>
    </message>
    <message>
        <source>Waiting for the server…</source>
        <translation>正在等待伺服器回應…</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>正在取消…</translation>
    </message>
</context>
<context>
    <name>ProtectionIndicator</name>
    <message>
        <source>Connection security</source>
        <translation>連線安全性</translation>
    </message>
    <message>
        <source>Encrypted, server verified as %1</source>
        <translation>已加密，伺服器已驗證為 %1</translation>
    </message>
    <message>
        <source>Encrypted, server not verified</source>
        <translation>已加密，伺服器未經驗證</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>未加密</translation>
    </message>
    <message>
        <source>Warning: the session with %1 is not encrypted: the server offers no TLS and SslMode=preferred allows plain text, so the user name, the login and every row cross the network readable (SslMode=required refuses such a session).</source>
        <translation>警告：與 %1 的連線未加密：伺服器不提供 TLS，而 SslMode=preferred 允許純文字連線，因此使用者名稱、登入資料與每一筆資料都以可讀的形式經過網路（SslMode=required 會拒絕這種連線）。</translation>
    </message>
</context>
<context>
    <name>TDBNavigator</name>
    <message>
        <source>First record</source>
        <translation>第一筆</translation>
    </message>
    <message>
        <source>Prior record</source>
        <translation>上一筆</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>下一筆</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>最後一筆</translation>
    </message>
    <message>
        <source>Insert record</source>
        <translation>新增記錄</translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation>刪除記錄</translation>
    </message>
    <message>
        <source>Edit record</source>
        <translation>編輯記錄</translation>
    </message>
    <message>
        <source>Post edit</source>
        <translation>儲存編輯</translation>
    </message>
    <message>
        <source>Cancel edit</source>
        <translation>取消編輯</translation>
    </message>
    <message>
        <source>Refresh data</source>
        <translation>重新整理</translation>
    </message>
</context>
<context>
    <name>TitleSort</name>
    <message>
        <source>Sorted by %1, ascending</source>
        <translation>依 %1 遞增排序</translation>
    </message>
    <message>
        <source>Sorted by %1, descending</source>
        <translation>依 %1 遞減排序</translation>
    </message>
</context>
</TS>
