<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>FindBox</name>
    <message>
        <source>Only matching records</source>
        <translation>只显示符合的记录</translation>
    </message>
    <message>
        <source>Records shown</source>
        <translation>显示的记录</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 条，共 %2 条</translation>
    </message>
    <message>
        <source>%1 or more of %2</source>
        <translation>%1 条以上，共 %2 条</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Name or number</source>
        <translation>名称或号码</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>找不到匹配项</translation>
    </message>
    <message>
        <source>Continued from the bottom</source>
        <translation>已从底部继续查找</translation>
    </message>
    <message>
        <source>Continued from the top</source>
        <translation>已从顶部继续查找</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Delete record?</source>
        <translation>要删除这条记录吗？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>%1 change(s) could not be written to the server. Discard them and read the table again?</source>
        <translation>有 %1 项更改无法写入服务器。要放弃这些更改，重新读取数据表吗？</translation>
    </message>
    <message>
        <source>%1 change(s) could not be written to the server. Close and discard them?</source>
        <translation>有 %1 项更改无法写入服务器。要关闭并放弃这些更改吗？</translation>
    </message>
    <message>
        <source>Unexpected internal error</source>
        <translation>发生意外的内部错误</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; must have a value</source>
        <translation>字段“%1”必须填写</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value for field &apos;%2&apos;</source>
        <translation>“%1”不是字段“%2”的有效整数</translation>
    </message>
    <message>
        <source>Record not found or changed by another user</source>
        <translation>找不到该记录，或已被其他用户修改</translation>
    </message>
    <message>
        <source>Record locked by another user</source>
        <translation>该记录正被其他用户锁定</translation>
    </message>
    <message>
        <source>Update affected more than 1 record.</source>
        <translation>此次更新影响了不止一条记录。</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>找不到字段“%1”</translation>
    </message>
    <message>
        <source>Type mismatch for field &apos;%1&apos;, expecting: %2 actual: %3</source>
        <translation>字段“%1”的类型不匹配，应为 %2，实际为 %3</translation>
    </message>
    <message>
        <source>Size mismatch for field &apos;%1&apos;, expecting: %2 actual: %3</source>
        <translation>字段“%1”的长度不匹配，应为 %2，实际为 %3</translation>
    </message>
    <message>
        <source>Rows arrived before their columns</source>
        <translation>数据行先于列信息到达</translation>
    </message>
    <message>
        <source>%1: No columns returned by the query</source>
        <translation>%1：查询没有返回任何列</translation>
    </message>
    <message>
        <source>%1: Must apply updates before refreshing data</source>
        <translation>%1：必须先将更改写入服务器，才能刷新数据</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on a closed dataset</source>
        <translation>%1：数据集已关闭，无法执行此操作</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on an empty dataset</source>
        <translation>%1：数据集为空，无法执行此操作</translation>
    </message>
    <message>
        <source>%1: Dataset not in edit or insert mode</source>
        <translation>%1：数据集不处于编辑或插入状态</translation>
    </message>
    <message>
        <source>Invalid integer value in the record cache</source>
        <translation>记录缓存中有无效的整数值</translation>
    </message>
    <message>
        <source>Value too long for the record cache</source>
        <translation>值太长，记录缓存放不下</translation>
    </message>
    <message>
        <source>Record cache is full</source>
        <translation>记录缓存已满</translation>
    </message>
    <message>
        <source>The connection to the server was lost during the transaction</source>
        <translation>事务进行中与服务器的连接断开了</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and other changes to the same rows since then hide whether they were saved. The table has been read again; please check:</source>
        <translation>保存更改时与服务器的连接断开了，之后又有人修改了相同的数据行，因此无法确定更改是否已保存。已重新读取数据表，请检查：</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and other changes to the same rows since then hide whether they were saved. They are not sent again; please check:</source>
        <translation>保存更改时与服务器的连接断开了，之后又有人修改了相同的数据行，因此无法确定更改是否已保存。这些更改不会再次发送，请检查：</translation>
    </message>
    <message>
        <source>The changes made since are kept and will be saved with the next post:</source>
        <translation>之后所做的更改已保留，将在下次保存时一并写入：</translation>
    </message>
    <message>
        <source>The connection to the server was lost while changes were being saved, and whether they were saved cannot be told yet: %1</source>
        <translation>保存更改时与服务器的连接断开了，目前还无法确定更改是否已保存：%1</translation>
    </message>
    <message>
        <source>the table cannot be read: %1</source>
        <translation>无法读取数据表：%1</translation>
    </message>
    <message>
        <source>the session that sent them on %1 has not ended</source>
        <translation>在 %1 上发送这些更改的会话尚未结束</translation>
    </message>
    <message>
        <source>the server %1 that received them cannot be asked: %2</source>
        <translation>无法询问收到这些更改的服务器 %1：%2</translation>
    </message>
    <message>
        <source>the server %1 that received them cannot be identified</source>
        <translation>无法识别收到这些更改的服务器 %1</translation>
    </message>
    <message>
        <source>the server answering at %1 is not the one that received them</source>
        <translation>在 %1 响应的服务器并不是收到这些更改的那一台</translation>
    </message>
    <message>
        <source>Nothing has been sent again; the next post asks again. The changes in doubt:</source>
        <translation>没有任何更改被再次发送，下次保存时会再确认一次。不确定是否已保存的更改：</translation>
    </message>
    <message>
        <source>%1: Only a maximum error count of 0 is supported</source>
        <translation>%1：错误数上限只支持 0</translation>
    </message>
    <message>
        <source>added %1 %2, %3 %4</source>
        <translation>插入 %1 %2，%3 %4</translation>
    </message>
    <message>
        <source>deleted %1 %2, %3 %4</source>
        <translation>删除 %1 %2，%3 %4</translation>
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
        <translation>缺少 DriverName 设置</translation>
    </message>
    <message>
        <source>%1: DLL/Shared Library Name not Set</source>
        <translation>%1：未设置共享库名称</translation>
    </message>
    <message>
        <source>Connection name missing</source>
        <translation>缺少连接名称</translation>
    </message>
    <message>
        <source>Missing Database property</source>
        <translation>缺少 Database 设置</translation>
    </message>
    <message>
        <source>Unable to Load %1</source>
        <translation>无法加载 %1</translation>
    </message>
    <message>
        <source>Unable to Find Procedure %1</source>
        <translation>找不到函数 %1</translation>
    </message>
    <message>
        <source>HostName: %1</source>
        <translation>HostName：%1</translation>
    </message>
    <message>
        <source>server %1 of the list has no valid port (1-65535)</source>
        <translation>列表中第 %1 项的端口无效（须为 1-65535）</translation>
    </message>
    <message>
        <source>server %1 of the list is empty</source>
        <translation>列表中第 %1 项为空</translation>
    </message>
    <message>
        <source>server %1 of the list has an unclosed or empty [address]</source>
        <translation>列表中第 %1 项的 [地址] 未闭合或为空</translation>
    </message>
    <message>
        <source>server %1 of the list has text after its [address]</source>
        <translation>列表中第 %1 项的 [地址] 后面还有文字</translation>
    </message>
    <message>
        <source>server %1 of the list has no host name</source>
        <translation>列表中第 %1 项没有主机名</translation>
    </message>
    <message>
        <source>server %1 of the list has a blank inside its name</source>
        <translation>列表中第 %1 项的名称中有空格</translation>
    </message>
    <message>
        <source>Cannot read the %1 file %2: %3</source>
        <translation>无法读取 %1 文件 %2：%3</translation>
    </message>
    <message>
        <source>dbExpress Error: %1</source>
        <translation>数据库驱动程序错误：%1</translation>
    </message>
    <message>
        <source>SQL Server Error: %1</source>
        <translation>SQL 服务器错误：%1</translation>
    </message>
    <message>
        <source>dbExpress Error: Unknown Error Code &apos;%1&apos;</source>
        <translation>数据库驱动程序错误：未知的错误代码“%1”</translation>
    </message>
    <message>
        <source>[0x0001]: Insufficient memory for operation</source>
        <translation>[0x0001]：内存不足，无法执行操作</translation>
    </message>
    <message>
        <source>[0x0003]: Invalid handle</source>
        <translation>[0x0003]：无效的句柄</translation>
    </message>
    <message>
        <source>[0x0005]: Not supported</source>
        <translation>[0x0005]：不支持</translation>
    </message>
    <message>
        <source>[0x0007]: Invalid parameter</source>
        <translation>[0x0007]：无效的参数</translation>
    </message>
    <message>
        <source>[0x000B]: Invalid username/password</source>
        <translation>[0x000B]：用户名或密码错误</translation>
    </message>
    <message>
        <source>[0x0015]: Connection failed</source>
        <translation>[0x0015]：连接失败</translation>
    </message>
    <message>
        <source>[0x0017]: Unable to load the client library</source>
        <translation>[0x0017]：无法加载客户端库</translation>
    </message>
    <message>
        <source>Not connected to a server</source>
        <translation>尚未连接到服务器</translation>
    </message>
    <message>
        <source>Commands out of sync: the rows of an open cursor have not all been read</source>
        <translation>命令不同步：打开的游标还有数据行没有读完</translation>
    </message>
    <message>
        <source>The statement has %1 parameters, %2 given</source>
        <translation>语句有 %1 个参数，但提供了 %2 个</translation>
    </message>
    <message>
        <source>The statement is not prepared</source>
        <translation>语句尚未准备</translation>
    </message>
    <message>
        <source>No parameter at position %1</source>
        <translation>位置 %1 没有参数</translation>
    </message>
    <message>
        <source>No value for parameter %1</source>
        <translation>参数 %1 没有值</translation>
    </message>
    <message>
        <source>Invalid port: %1</source>
        <translation>无效的端口：%1</translation>
    </message>
    <message>
        <source>Cannot allocate a client handle</source>
        <translation>无法分配客户端句柄</translation>
    </message>
    <message>
        <source>Unknown isolation level %1</source>
        <translation>未知的隔离级别 %1</translation>
    </message>
    <message>
        <source>Invalid SslMode: %1 (use disabled, preferred, required, verify_ca or verify_identity)</source>
        <translation>无效的 SslMode：%1（请使用 disabled、preferred、required、verify_ca 或 verify_identity）</translation>
    </message>
    <message>
        <source>SslMode=%1 needs SslCa: no system certificate authorities were found</source>
        <translation>SslMode=%1 需要 SslCa：系统中找不到任何证书颁发机构</translation>
    </message>
    <message>
        <source>The server does not offer encrypted connections (TLS), which SslMode=%1 requires: %2</source>
        <translation>服务器不提供加密连接（TLS），但 SslMode=%1 要求加密：%2</translation>
    </message>
    <message>
        <source>The server does not offer encrypted connections (TLS), which SslMode=%1 requires</source>
        <translation>服务器不提供加密连接（TLS），但 SslMode=%1 要求加密</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not valid for the host name %1 (SslMode=%2): %3</source>
        <translation>服务器的证书对主机名 %1 无效（SslMode=%2）：%3</translation>
    </message>
    <message>
        <source>The server&apos;s certificate does not verify against the authorities in %1 (SslMode=%2): %3</source>
        <translation>无法用 %1 中的证书颁发机构验证服务器的证书（SslMode=%2）：%3</translation>
    </message>
    <message>
        <source>The encrypted connection (TLS) could not be set up (SslMode=%1): %2</source>
        <translation>无法建立加密连接（TLS，SslMode=%1）：%2</translation>
    </message>
    <message>
        <source>%1 (or the server accepts only encrypted connections (TLS), and SslMode is disabled)</source>
        <translation>%1（或者服务器只接受加密连接（TLS），而 SslMode 设为 disabled）</translation>
    </message>
    <message>
        <source>The server asked for the login method mysql_old_password, whose weak scramble gives the password away: it is never used</source>
        <translation>服务器要求使用登录方式 mysql_old_password，它的弱散列会泄露密码：本程序从不使用</translation>
    </message>
    <message>
        <source>The server asked for the login method %1, which this program does not use</source>
        <translation>服务器要求使用登录方式 %1，本程序不使用这种方式</translation>
    </message>
    <message>
        <source>The server asked for a login method that is not allowed here</source>
        <translation>服务器要求使用的登录方式在此不允许</translation>
    </message>
    <message>
        <source>The client library cannot restrict the login methods; a newer MariaDB Connector/C (3.3 or later) is needed</source>
        <translation>客户端库无法限制登录方式，需要更新的 MariaDB Connector/C（3.3 或更高版本）</translation>
    </message>
    <message>
        <source>Port: not a valid port (1-65535)</source>
        <translation>Port：不是有效的端口（须为 1-65535）</translation>
    </message>
    <message>
        <source>Warning: the client key file %1 (SslKey) can be read by other users (chmod 600 %2).</source>
        <translation>警告：其他用户可以读取客户端密钥文件 %1（SslKey），请执行 chmod 600 %2。</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring could not be asked: no secret service runs on the session bus</source>
        <translation>%1。配置文件中没有密码，也无法向桌面的密钥环查询：会话总线上没有运行任何密钥服务</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring holds no password for host %2, port %3, user %4, database %5</source>
        <translation>%1。配置文件中没有密码，而桌面的密钥环中没有主机 %2、端口 %3、用户 %4、数据库 %5 的密码</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring is locked: its password for host %2, port %3, user %4, database %5 was not handed out</source>
        <translation>%1。配置文件中没有密码，而桌面的密钥环已锁定，无法取得主机 %2、端口 %3、用户 %4、数据库 %5 的密码</translation>
    </message>
    <message>
        <source>%1. The settings file has no password, and the desktop&apos;s keyring did not answer in time</source>
        <translation>%1。配置文件中没有密码，而桌面的密钥环没有及时响应</translation>
    </message>
    <message>
        <source>Settings file %1, line %2: %3</source>
        <translation>配置文件 %1 第 %2 行：%3</translation>
    </message>
    <message>
        <source>a section header must end with &quot;]&quot;</source>
        <translation>节标题必须以“]”结尾</translation>
    </message>
    <message>
        <source>unknown section [%1]</source>
        <translation>未知的节 [%1]</translation>
    </message>
    <message>
        <source>unknown section</source>
        <translation>未知的节</translation>
    </message>
    <message>
        <source>expected name=value</source>
        <translation>格式应为“name=value”</translation>
    </message>
    <message>
        <source>a setting has no name</source>
        <translation>有一项设置没有名称</translation>
    </message>
    <message>
        <source>the setting &quot;%1&quot; is outside [Connection] and [Params]</source>
        <translation>设置“%1”不在 [Connection] 或 [Params] 节内</translation>
    </message>
    <message>
        <source>the setting is outside [Connection] and [Params]</source>
        <translation>此设置不在 [Connection] 或 [Params] 节内</translation>
    </message>
    <message>
        <source>unknown setting &quot;%1&quot; in [Connection]</source>
        <translation>[Connection] 中有未知的设置“%1”</translation>
    </message>
    <message>
        <source>unknown setting in [Connection]</source>
        <translation>[Connection] 中有未知的设置</translation>
    </message>
    <message>
        <source>Cannot read settings file %1: %2</source>
        <translation>无法读取配置文件 %1：%2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>Settings file %1 is larger than 1 MiB</source>
        <translation>配置文件 %1 超过 1 MiB</translation>
    </message>
    <message>
        <source>Warning: settings file %1 holds a password and other users can read it (chmod 600 %2).</source>
        <translation>警告：配置文件 %1 含有密码，而且其他用户也能读取（请执行 chmod 600 %2）。</translation>
    </message>
    <message>
        <source>Note: the desktop&apos;s secret service did not answer in time; going on without a password from it.</source>
        <translation>注意：桌面的密钥服务没有及时响应，将在没有密码的情况下继续。</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>应用程序错误</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.</source>
        <translation>模块 %2 的地址 %3 处发生异常 %1。</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server. The changes were not saved; they are kept and sent again with the next save.</source>
        <translation>等待服务器响应时已取消。更改尚未保存，会保留下来，下次保存时再发送。</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server. The changes may have been saved; the next save checks the server&apos;s rows before anything is sent again.</source>
        <translation>等待服务器响应时已取消。更改可能已经保存；下次保存时会先核对服务器上的数据行，再决定是否重新发送。</translation>
    </message>
    <message>
        <source>Cancelled while waiting for the server</source>
        <translation>等待服务器响应时已取消</translation>
    </message>
    <message>
        <source>Start cancelled while waiting for the server.</source>
        <translation>等待服务器响应时已取消启动。</translation>
    </message>
    <message>
        <source>%1 must be a whole number of seconds from 1 to %2</source>
        <translation>%1 必须是 1 到 %2 之间的整数秒数</translation>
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
        <translation>无效的时间限制：%1（须为 1 到 %2 的整数秒）</translation>
    </message>
    <message>
        <source>Settings were read from %1 (see man quenmarrow).</source>
        <translation>已读取配置文件 %1（详见 man quenmarrow）。</translation>
    </message>
    <message>
        <source>No settings file was found, so the built-in defaults were used; to change them, create %1 (see man quenmarrow).</source>
        <translation>找不到配置文件，因此使用了内置的默认值；如要更改，请创建 %1（详见 man quenmarrow）。</translation>
    </message>
    <message>
        <source>cannot load %1</source>
        <translation>无法加载 %1</translation>
    </message>
    <message>
        <source>%1 has no function %2</source>
        <translation>%1 中没有函数 %2</translation>
    </message>
    <message>
        <source>Changes to the table %1 cannot be undone, so they are saved only while it is locked, and this account may not lock it (it needs the LOCK TABLES privilege): %2</source>
        <translation>对数据表 %1 的更改无法撤销，因此只在锁定它时保存，但此账号不能锁定它（需要 LOCK TABLES 权限）：%2</translation>
    </message>
    <message>
        <source>Changes to the table %1 cannot be undone and are not saved inside a transaction</source>
        <translation>对数据表 %1 的更改无法撤销，不能在事务中保存</translation>
    </message>
    <message>
        <source>These changes were saved before the failure and cannot be undone:</source>
        <translation>下列更改已在失败之前保存，无法撤销：</translation>
    </message>
    <message>
        <source>Note: changes to the table %1 cannot be undone (its engine has no transactions); each is saved for good, and only where it finds exactly one row.</source>
        <translation>注意：对数据表 %1 的更改无法撤销（其存储引擎不支持事务）；每项更改都会永久保存，而且只在恰好找到一行时才保存。</translation>
    </message>
    <message>
        <source>Settings file %1 belongs to another user, so it could make the program load code or send the password elsewhere; it is not used (make a copy of your own and chmod 600 it)</source>
        <translation>配置文件 %1 属于其他用户，可能让程序加载代码或把密码发往别处，因此不予使用（请复制一份属于自己的文件，并执行 chmod 600）</translation>
    </message>
    <message>
        <source>Settings file %1 can be changed by other users, so it could make the program load code or send the password elsewhere; it is not used (chmod go-w %2)</source>
        <translation>配置文件 %1 可被其他用户修改，可能让程序加载代码或把密码发往别处，因此不予使用（请执行 chmod go-w %2）</translation>
    </message>
    <message>
        <source>Settings file %1 is in the folder %2, which belongs to another user, so it could make the program load code or send the password elsewhere; it is not used (move it to a folder of your own and chmod 600 it)</source>
        <translation>配置文件 %1 所在的文件夹 %2 属于其他用户，可能让程序加载代码或把密码发往别处，因此不予使用（请把它移到自己的文件夹，并执行 chmod 600）</translation>
    </message>
    <message>
        <source>Settings file %1 is in the folder %2, which other users can change, so it could make the program load code or send the password elsewhere; it is not used (chmod go-w %3)</source>
        <translation>配置文件 %1 所在的文件夹 %2 可被其他用户修改，可能让程序加载代码或把密码发往别处，因此不予使用（请执行 chmod go-w %3）</translation>
    </message>
    <message>
        <source>Warning: LD_LIBRARY_PATH has an empty or relative element, so libraries may be loaded from the current folder: %1</source>
        <translation>警告：LD_LIBRARY_PATH 含有空的或相对的项目，库可能从当前文件夹加载：%1</translation>
    </message>
    <message>
        <source>%1: a relative path; give a bare file name or an absolute path</source>
        <translation>%1：这是相对路径；请只写文件名或写绝对路径</translation>
    </message>
    <message>
        <source>%1: cannot open shared object file: not found beside the program or in the system&apos;s library folders (%2)</source>
        <translation>%1：无法打开共享库：在程序旁边和系统的库文件夹（%2）中都找不到</translation>
    </message>
    <message>
        <source>The server asked for the login method %1, which sends the password itself: it is used only over TLS with a certificate verified for the host name (SslMode=verify_identity) or over the local socket</source>
        <translation>服务器要求使用登录方式 %1，它会以明文发送密码：只有在证书经过主机名验证的 TLS 连接（SslMode=verify_identity）或本地套接字上才会使用</translation>
    </message>
    <message>
        <source>The server asked for the login method sha256_password, which sends the password itself: it is used only over TLS with a certificate verified for the host name (SslMode=verify_identity), over the local socket, or encrypted with the server&apos;s public key: add ServerPublicKey=/path/to/public_key.pem to [Params]</source>
        <translation>服务器要求使用登录方式 sha256_password，它会以明文发送密码：只有在证书经过主机名验证的 TLS 连接（SslMode=verify_identity）、本地套接字上，或用服务器的公钥加密时才会使用：请在 [Params] 中加入 ServerPublicKey=/path/to/public_key.pem</translation>
    </message>
    <message>
        <source>The server asked for the password itself (caching_sha2_password full authentication, as at the first login after a server restart): it is sent only over TLS with a certificate verified for the host name (SslMode=verify_identity), over the local socket, or encrypted with the server&apos;s public key: add ServerPublicKey=/path/to/public_key.pem to [Params]</source>
        <translation>服务器要求直接提供密码（caching_sha2_password 完整验证，例如服务器重新启动后的第一次登录）：密码只会通过证书经过主机名验证的 TLS 连接（SslMode=verify_identity）、本地套接字，或用服务器的公钥加密后发送：请在 [Params] 中加入 ServerPublicKey=/path/to/public_key.pem</translation>
    </message>
    <message>
        <source>The ServerPublicKey file %1 holds no PEM public key</source>
        <translation>ServerPublicKey 文件 %1 不含 PEM 公钥</translation>
    </message>
    <message>
        <source>The password could not be encrypted with the key in the ServerPublicKey file %1</source>
        <translation>无法用 ServerPublicKey 文件 %1 中的密钥加密密码</translation>
    </message>
    <message>
        <source>The server&apos;s greeting could not be checked before the login, which SslMode=%1 requires: nothing of the login was sent</source>
        <translation>无法在登录前检查服务器的问候消息，但 SslMode=%1 要求检查：登录信息一概未发送</translation>
    </message>
    <message>
        <source>Lost connection to server: the connection attempt was cancelled</source>
        <translation>与服务器的连接中断：连接尝试已取消</translation>
    </message>
    <message>
        <source>%1 change(s) may or may not have been written to the server. Discard them and read the table again?</source>
        <translation>有 %1 项更改可能已写入服务器，也可能没有。要放弃这些更改，重新读取数据表吗？</translation>
    </message>
    <message>
        <source>%1 change(s) may or may not have been written to the server. Close and discard them?</source>
        <translation>有 %1 项更改可能已写入服务器，也可能没有。要关闭并放弃这些更改吗？</translation>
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
        <translation>正在读取数据…已读取 %1 行</translation>
    </message>
    <message>
        <source>Waiting for the server…</source>
        <translation>正在等待服务器响应…</translation>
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
        <translation>连接安全性</translation>
    </message>
    <message>
        <source>Encrypted, server verified as %1</source>
        <translation>已加密，服务器已验证为 %1</translation>
    </message>
    <message>
        <source>Encrypted, server not verified</source>
        <translation>已加密，服务器未经验证</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>未加密</translation>
    </message>
    <message>
        <source>Warning: the session with %1 is not encrypted: the server offers no TLS and SslMode=preferred allows plain text, so the user name, the login and every row cross the network readable (SslMode=required refuses such a session).</source>
        <translation>警告：与 %1 的连接未加密：服务器不提供 TLS，而 SslMode=preferred 允许明文连接，因此用户名、登录信息和每一行数据都以可读形式经过网络（SslMode=required 会拒绝这种连接）。</translation>
    </message>
</context>
<context>
    <name>TDBNavigator</name>
    <message>
        <source>First record</source>
        <translation>第一条</translation>
    </message>
    <message>
        <source>Prior record</source>
        <translation>上一条</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>下一条</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>最后一条</translation>
    </message>
    <message>
        <source>Insert record</source>
        <translation>插入记录</translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation>删除记录</translation>
    </message>
    <message>
        <source>Edit record</source>
        <translation>编辑记录</translation>
    </message>
    <message>
        <source>Post edit</source>
        <translation>保存编辑</translation>
    </message>
    <message>
        <source>Cancel edit</source>
        <translation>取消编辑</translation>
    </message>
    <message>
        <source>Refresh data</source>
        <translation>刷新数据</translation>
    </message>
</context>
<context>
    <name>TitleSort</name>
    <message>
        <source>Sorted by %1, ascending</source>
        <translation>按 %1 升序排序</translation>
    </message>
    <message>
        <source>Sorted by %1, descending</source>
        <translation>按 %1 降序排序</translation>
    </message>
</context>
</TS>
