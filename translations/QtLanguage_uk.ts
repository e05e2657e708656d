<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>ChannelInfo</name>
    <message>
        <source>13.8V Voltage</source>
        <translation>Напруга 13.8V</translation>
    </message>
    <message>
        <source>13.8V Current</source>
        <translation>Струм 13.8V</translation>
    </message>
    <message>
        <source>USB Voltage</source>
        <translation>Напруга USB</translation>
    </message>
    <message>
        <source>USB Current</source>
        <translation>Струм USB</translation>
    </message>
    <message>
        <source>USB1 Voltage</source>
        <translation>Напруга USB1</translation>
    </message>
    <message>
        <source>USB1 Current</source>
        <translation>Струм USB1</translation>
    </message>
    <message>
        <source>USB2 Voltage</source>
        <translation>Напруга USB2</translation>
    </message>
    <message>
        <source>USB2 Current</source>
        <translation>Струм USB2</translation>
    </message>
    <message>
        <source>USB3 Voltage</source>
        <translation>Напруга USB3</translation>
    </message>
    <message>
        <source>USB3 Current</source>
        <translation>Струм USB3</translation>
    </message>
    <message>
        <source>USB4 Voltage</source>
        <translation>Напруга USB4</translation>
    </message>
    <message>
        <source>USB4 Current</source>
        <translation>Струм USB4</translation>
    </message>
    <message>
        <source>Temperature outside</source>
        <translation>Температура назовні</translation>
    </message>
    <message>
        <source>Temperature inside</source>
        <translation>Температура всередині</translation>
    </message>
    <message>
        <source>Input AC Voltage</source>
        <translation>Напруга мережі</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Частота</translation>
    </message>
</context>
<context>
    <name>Check</name>
    <message>
        <source>&quot;%1&quot; is not a check of the form CHANNEL:STATISTIC&lt;=VALUE</source>
        <translation>«%1» не є перевіркою виду CHANNEL:STATISTIC&lt;=VALUE</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: no statistic &quot;%2&quot;; there are min, max, mean, sd, charge and count</source>
        <translation>«%1»: немає статистики «%2»; є min, max, mean, sd, charge і count</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: no comparison &quot;%2&quot;; there are &lt;, &lt;=, &gt;, &gt;=, == and !=</source>
        <translation>«%1»: немає порівняння «%2»; є &lt;, &lt;=, &gt;, &gt;=, == і !=</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: &quot;%2&quot; is not a number</source>
        <translation>«%1»: «%2» не є числом</translation>
    </message>
    <message>
        <source>passed</source>
        <translation>пройдено</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>не пройдено</translation>
    </message>
    <message>
        <source>channel %1 is not in the recording</source>
        <translation>каналу %1 немає в записі</translation>
    </message>
    <message>
        <source>no values in the span</source>
        <translation>у проміжку немає значень</translation>
    </message>
    <message>
        <source>channel %1 measures no current</source>
        <translation>канал %1 не вимірює струм</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>невідома команда «%1»</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>невідомий параметр «%1»</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 не приймає значення</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 потребує значення</translation>
    </message>
    <message>
        <source>%1 needs a number of seconds, not &quot;%2&quot;</source>
        <translation>%1 потребує числа секунд, а не «%2»</translation>
    </message>
    <message>
        <source>no recording given</source>
        <translation>не вказано запис</translation>
    </message>
    <message>
        <source>one recording only, not &quot;%1&quot;</source>
        <translation>лише один запис, а не «%1»</translation>
    </message>
    <message>
        <source>--from is after --to</source>
        <translation>--from пізніше за --to</translation>
    </message>
    <message>
        <source>data logger</source>
        <translation>реєстратор даних</translation>
    </message>
    <message>
        <source>File: %1
</source>
        <translation>Файл: %1
</translation>
    </message>
    <message>
        <source>Model: %1
</source>
        <translation>Модель: %1
</translation>
    </message>
    <message>
        <source>Start: %1
</source>
        <translation>Початок: %1
</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>невідомо</translation>
    </message>
    <message>
        <source>Rate: %1 Hz
</source>
        <translation>Частота: %1 Hz
</translation>
    </message>
    <message>
        <source>Records: %1
</source>
        <translation>Записів: %1
</translation>
    </message>
    <message>
        <source>Duration: %1
</source>
        <translation>Тривалість: %1
</translation>
    </message>
    <message>
        <source>Channels: %1
</source>
        <translation>Канали: %1
</translation>
    </message>
    <message>
        <source>  %1: %2
</source>
        <translation>  %1: %2
</translation>
    </message>
    <message>
        <source>  %1: %2 [%3]
</source>
        <translation>  %1: %2 [%3]
</translation>
    </message>
    <message>
        <source>Size: %1 bytes
</source>
        <translation>Розмір: %1 байтів
</translation>
    </message>
    <message>
        <source>the CSV would replace the recording</source>
        <translation>CSV замінив би сам запис</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot;.
</source>
        <translation>Спробуйте «%1 --help».
</translation>
    </message>
    <message>
        <source>Usage: %1
</source>
        <translation>Використання: %1
</translation>
    </message>
    <message>
        <source>ampora info RECORDING</source>
        <translation>ampora info ЗАПИС</translation>
    </message>
    <message>
        <source>standard output: %1</source>
        <translation>стандартний вивід: %1</translation>
    </message>
    <message>
        <source>list takes no arguments</source>
        <translation>list не приймає аргументів</translation>
    </message>
    <message>
        <source>output takes on or off</source>
        <translation>output приймає on або off</translation>
    </message>
    <message>
        <source>--interval needs a number of seconds of at least 0.1, not &quot;%1&quot;</source>
        <translation>--interval потребує числа секунд, не меншого за 0.1, а не «%1»</translation>
    </message>
    <message>
        <source>--junit needs at least one --check</source>
        <translation>--junit потребує принаймні одного --check</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>попередження: %1</translation>
    </message>
    <message numerus="yes">
        <source>the file ends in a torn record; its last %n byte(s) are left out</source>
        <translation>
            <numerusform>файл закінчується обірваним записом; його останній %n байт пропущено</numerusform>
            <numerusform>файл закінчується обірваним записом; його останні %n байти пропущено</numerusform>
            <numerusform>файл закінчується обірваним записом; його останні %n байтів пропущено</numerusform>
        </translation>
    </message>
    <message>
        <source>the times of its first or last record are not usable</source>
        <translation>час його першого або останнього запису непридатний</translation>
    </message>
    <message>
        <source>its times run backwards: the last record is earlier than the first</source>
        <translation>його час іде назад: останній запис раніший за перший</translation>
    </message>
    <message>
        <source>start</source>
        <translation>початок</translation>
    </message>
    <message>
        <source>end</source>
        <translation>кінець</translation>
    </message>
    <message>
        <source>the span %1 lies outside the recording, which runs from %2 s to %3 s</source>
        <translation>проміжок %1 лежить поза записом, який триває від %2 s до %3 s</translation>
    </message>
    <message>
        <source>unknown: no record has a usable time</source>
        <translation>невідома: жоден запис не має придатного часу</translation>
    </message>
    <message>
        <source>Usable: %1 records; the %2 after them have no usable time
</source>
        <translation>Придатних записів: %1; у %2 наступних немає придатного часу
</translation>
    </message>
    <message>
        <source>ampora list</source>
        <translation>ampora list</translation>
    </message>
    <message>
        <source>ampora status [--follow] [--interval SECONDS] [--json]</source>
        <translation>ampora status [--follow] [--interval СЕКУНДИ] [--json]</translation>
    </message>
    <message>
        <source>ampora output on|off</source>
        <translation>ampora output on|off</translation>
    </message>
    <message>
        <source>Usage: ampora [FILE.ampora...]
       ampora COMMAND RECORDING [OPTIONS]
With no command the window starts and opens the recordings named; when a window already runs,
it is handed them. Qt options such as -platform are taken by the window.

Commands:
  info RECORDING     describe a recording: model, start, rate, records, duration, channels, size
  export RECORDING   write its records as CSV, to standard output or to -o OUT.csv
  stats RECORDING    print statistics of its records, as text or as JSON, and check them
  list               list the attached units: serial number, model, whether this user may open them
  status             print the unit&apos;s live status; --follow repeats it every --interval SECONDS
                     (default 1), --json prints one JSON object a line
  output on|off      switch the unit&apos;s output
                     (status and output ask the window when it runs and holds the unit)
  -v, --version      print the name and version
  -h, --help         print this help

Options:
  --from SECONDS     only records from this time on, itself included (export, stats)
  --to SECONDS       only records up to this time, itself included (export, stats)
  -o, --output FILE  write the CSV to FILE instead of standard output (export)
  --json             print the statistics as JSON (stats)
  --check CHECK      a condition CHANNEL:STATISTIC&lt;=VALUE, e.g. 1:max&lt;=5 or &quot;13.8V Current:charge&lt;2&quot;;
                     statistics min, max, mean, sd, charge, count; comparisons &lt;, &lt;=, &gt;, &gt;=, ==, !=;
                     the value in the channel&apos;s unit; repeatable (stats)
  --junit FILE       write the checks as a JUnit XML test suite (stats)

Exit status: 0 done, 1 a file cannot be read or written or the unit cannot be reached,
2 a usage error, 3 a check failed.
A damaged recording that can still be read is read, with a warning on standard error.
</source>
        <translation>Використання: ampora [ФАЙЛ.ampora...]
              ampora КОМАНДА ЗАПИС [ПАРАМЕТРИ]
Без команди запускається вікно й відкриває названі записи; якщо вікно вже працює,
записи передаються йому. Параметри Qt, як-от -platform, приймає вікно.

Команди:
  info ЗАПИС         опис запису: модель, початок, частота, записи, тривалість, канали, розмір
  export ЗАПИС       записати його дані як CSV у стандартний вивід або в -o ВИХІД.csv
  stats ЗАПИС        вивести статистику його даних як текст або як JSON і перевірити її
  list               перелічити під’єднані блоки: серійний номер, модель, чи може цей користувач їх відкрити
  status             вивести поточний стан блока; --follow повторює його кожні --interval СЕКУНДИ
                     (типово 1), --json виводить по одному об’єкту JSON у рядку
  output on|off      увімкнути чи вимкнути вихід блока
                     (status і output звертаються до вікна, коли воно працює й утримує блок)
  -v, --version      вивести назву й версію
  -h, --help         вивести цю довідку

Параметри:
  --from СЕКУНДИ     лише записи від цього часу, включно з ним (export, stats)
  --to СЕКУНДИ       лише записи до цього часу, включно з ним (export, stats)
  -o, --output ФАЙЛ  записати CSV у ФАЙЛ замість стандартного виводу (export)
  --json             вивести статистику як JSON (stats)
  --check ПЕРЕВІРКА  умова CHANNEL:STATISTIC&lt;=VALUE, напр. 1:max&lt;=5 або &quot;13.8V Current:charge&lt;2&quot;;
                     статистики min, max, mean, sd, charge, count; порівняння &lt;, &lt;=, &gt;, &gt;=, ==, !=;
                     значення в одиницях каналу; можна повторювати (stats)
  --junit ФАЙЛ       записати перевірки як набір тестів JUnit XML (stats)

Код виходу: 0 виконано, 1 файл не вдається прочитати чи записати або блок недоступний,
2 помилка використання, 3 перевірку не пройдено.
Пошкоджений запис, який ще можна прочитати, читається з попередженням у стандартний потік помилок.
</translation>
    </message>
    <message>
        <source>
Recording without a window:
  ampora record [-o FILE.ampora] [--rate HZ] [--channels LIST] [--duration SECONDS|H:MM:SS]
                [--fahrenheit] [--unit SERIAL]
records the unit&apos;s channels until SIGINT (Ctrl+C), SIGTERM or SIGHUP or the end of --duration, and
prints a status line a second on standard error when it is a terminal. The run records into the
unsaved recordings, where the window offers it after a crash or a kill, and then moves to its file.
  -o, --output FILE  the recording to make; it must not exist yet (default: a new
                     recording-DATE-TIME.ampora in the data folder)
  --rate HZ          samples per second, 1 to 10000, one that divides 10000 (default 100)
  --channels LIST    up to five channels, numbers or names as info prints them, separated by
                     commas, e.g. 0,1,6 or &quot;13.8V Voltage,13.8V Current&quot; (default 0,1)
  --duration TIME    stop after SECONDS or H:MM:SS
  --fahrenheit       record temperatures in Fahrenheit
  --unit SERIAL      the unit to record where several are attached
record exits 0 when a signal or --duration ended the run; 1 when the window holds the unit, the
unit cannot be opened, refuses the run, sends nothing, goes away or ends it by itself (what it sent
is kept), or the file cannot be made or written; 2 for a usage error.
</source>
        <translation>
Запис без вікна:
  ampora record [-o ФАЙЛ.ampora] [--rate HZ] [--channels СПИСОК] [--duration СЕКУНДИ|Г:ХХ:СС]
                [--fahrenheit] [--unit СЕРІЙНИЙ]
записує канали блока до SIGINT (Ctrl+C), SIGTERM чи SIGHUP або до кінця --duration і щосекунди
виводить рядок стану в стандартний потік помилок, якщо це термінал. Запис іде до незбережених
записів, де вікно пропонує його після збою чи примусового завершення, а потім переходить у свій файл.
  -o, --output ФАЙЛ  запис, який треба створити; файлу ще не повинно бути (типово: новий
                     recording-ДАТА-ЧАС.ampora у теці даних)
  --rate HZ          вибірок за секунду, від 1 до 10000, дільник 10000 (типово 100)
  --channels СПИСОК  до п’яти каналів, номери або назви, як їх виводить info, через
                     кому, напр. 0,1,6 або &quot;13.8V Voltage,13.8V Current&quot; (типово 0,1)
  --duration ЧАС     зупинитися через СЕКУНДИ або Г:ХХ:СС
  --fahrenheit       записувати температуру за Фаренгейтом
  --unit СЕРІЙНИЙ    блок для запису, коли під’єднано кілька
record завершується з кодом 0, коли запис закінчив сигнал або --duration; 1, коли вікно утримує
блок, блок не вдається відкрити, він відмовляє в записі, нічого не надсилає, зникає або сам завершує
запис (надіслане збережено), або файл не вдається створити чи записати; 2 — помилка використання.
</translation>
    </message>
    <message>
        <source>it has no markers, so no %1</source>
        <translation>у ньому немає міток, тож немає й %1</translation>
    </message>
    <message>
        <source>it has no marker %1</source>
        <translation>у ньому немає мітки %1</translation>
    </message>
    <message>
        <source>Markers: %1
</source>
        <translation>Міток: %1
</translation>
    </message>
    <message>
        <source>  %1: %2 s %3
</source>
        <translation>  %1: %2 s %3
</translation>
    </message>
    <message>
        <source>ampora record [-o FILE.ampora] [--rate HZ] [--channels LIST] [--duration SECONDS|H:MM:SS] [--fahrenheit] [--unit SERIAL] [--until|--off-if|--mark-if|--notify-if CONDITION]...</source>
        <translation>ampora record [-o ФАЙЛ.ampora] [--rate HZ] [--channels СПИСОК] [--duration СЕКУНДИ|Г:ХХ:СС] [--fahrenheit] [--unit СЕРІЙНИЙ] [--until|--off-if|--mark-if|--notify-if УМОВА]...</translation>
    </message>
    <message>
        <source>ampora mark TEXT</source>
        <translation>ampora mark ТЕКСТ</translation>
    </message>
    <message>
        <source>ampora export RECORDING [-o OUT.csv] [--from SECONDS|@MARKER] [--to SECONDS|@MARKER] [--markers]</source>
        <translation>ampora export ЗАПИС [-o ВИХІД.csv] [--from СЕКУНДИ|@МІТКА] [--to СЕКУНДИ|@МІТКА] [--markers]</translation>
    </message>
    <message>
        <source>ampora stats RECORDING [--from SECONDS|@MARKER] [--to SECONDS|@MARKER] [--json] [--check CHECK]... [--junit FILE]</source>
        <translation>ampora stats ЗАПИС [--from СЕКУНДИ|@МІТКА] [--to СЕКУНДИ|@МІТКА] [--json] [--check ПЕРЕВІРКА]... [--junit ФАЙЛ]</translation>
    </message>
    <message>
        <source>
Markers and conditions:
  mark TEXT          mark the window&apos;s running recording at its newest sample, or the one it shows
  --from @MARKER, --to @MARKER
                     the time of a marker: its text, the start of its text, or its number
                     (export, stats); info lists the markers
  --markers          add a column with the texts of the markers on each record (export)
  --until, --off-if, --mark-if, --notify-if CONDITION
                     (record) a condition checked on every sample: a channel, &lt; or &gt;, a value and,
                     to hold, &quot;for&quot; and seconds, e.g. --until &apos;1&lt;0.1 for 60&apos; stops the run,
                     --off-if &apos;1&gt;8 for 0.02&apos; switches the output off; each met condition marks
                     the recording; a stop exits 0 and says which on standard output
</source>
        <translation>
Мітки й умови:
  mark ТЕКСТ         позначити запис, що триває у вікні, на найновішій вибірці, або той, що воно показує
  --from @МІТКА, --to @МІТКА
                     час мітки: її текст, початок її тексту або її номер
                     (export, stats); info перелічує мітки
  --markers          додати стовпець із текстами міток на кожному записі (export)
  --until, --off-if, --mark-if, --notify-if УМОВА
                     (record) умова, що перевіряється на кожній вибірці: канал, &lt; або &gt;, значення і,
                     щоб вона трималася, &quot;for&quot; і секунди, напр. --until &apos;1&lt;0.1 for 60&apos; зупиняє запис,
                     --off-if &apos;1&gt;8 for 0.02&apos; вимикає вихід; кожна виконана умова ставить мітку в
                     записі; зупинка завершується з кодом 0 і називає умову в стандартному виводі
</translation>
    </message>
    <message>
        <source>mark takes one text</source>
        <translation>mark приймає один текст</translation>
    </message>
</context>
<context>
    <name>Condition</name>
    <message>
        <source>&quot;%1&quot; is no condition: %2</source>
        <translation>«%1» не є умовою: %2</translation>
    </message>
    <message>
        <source>write it as channel, &lt; or &gt;, value and, if it must hold, &quot;for&quot; and seconds, e.g. &quot;1&lt;0.1 for 60&quot;</source>
        <translation>запишіть її як канал, &lt; або &gt;, значення і, якщо вона має триматися, «for» і секунди, напр. «1&lt;0.1 for 60»</translation>
    </message>
    <message>
        <source>no channel %1</source>
        <translation>немає каналу %1</translation>
    </message>
    <message>
        <source>%1 is no number</source>
        <translation>%1 не є числом</translation>
    </message>
    <message>
        <source>hold for 0 s to a week, not %1</source>
        <translation>тривалість від 0 s до тижня, а не %1</translation>
    </message>
    <message>
        <source>no action &quot;%1&quot; (mark, notify, off, stop)</source>
        <translation>немає дії «%1» (mark, notify, off, stop)</translation>
    </message>
</context>
<context>
    <name>ConditionWatch</name>
    <message>
        <source>The condition &quot;%1&quot; watches channel %2, which this run does not record: tick the channel or change the condition.</source>
        <translation>Умова «%1» стежить за каналом %2, якого немає в цьому записі: позначте канал або змініть умову.</translation>
    </message>
</context>
<context>
    <name>ConditionsDialog</name>
    <message>
        <source>Conditions of the next run</source>
        <translation>Умови наступного запису</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Коли</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значення</translation>
    </message>
    <message>
        <source>Held for, s</source>
        <translation>Протягом, s</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Мітка</translation>
    </message>
    <message>
        <source>Notify</source>
        <translation>Сповістити</translation>
    </message>
    <message>
        <source>Output off</source>
        <translation>Вимк. вихід</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Each condition is checked on every sample of the run. Every time one is met the recording is marked there; besides, it may notify you, switch the unit&apos;s output off or stop the run.</source>
        <translation>Кожна умова перевіряється на кожній вибірці запису. Щоразу, коли умову виконано, там у записі ставиться мітка; крім того, умова може сповістити вас, вимкнути вихід блока або зупинити запис.</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Додати</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Вилучити</translation>
    </message>
    <message>
        <source>%1: not on this unit</source>
        <translation>%1: немає в цього блока</translation>
    </message>
    <message>
        <source>above</source>
        <translation>вище</translation>
    </message>
    <message>
        <source>below</source>
        <translation>нижче</translation>
    </message>
    <message>
        <source>No conditions: the run goes on until you stop it.</source>
        <translation>Умов немає: запис триває, доки ви його не зупините.</translation>
    </message>
    <message>
        <source>Summary: %1</source>
        <translation>Підсумок: %1</translation>
    </message>
</context>
<context>
    <name>DBusService</name>
    <message>
        <source>No unit is connected to the window</source>
        <translation>До вікна не підключено жодного блока</translation>
    </message>
    <message>
        <source>The window cannot start a run now: one may be running, or the rate or channels are not usable</source>
        <translation>Вікно зараз не може почати запис: можливо, запис уже триває або частота чи канали непридатні</translation>
    </message>
    <message>
        <source>No run is recording</source>
        <translation>Жоден запис не триває</translation>
    </message>
    <message>
        <source>The window shows no recording to mark</source>
        <translation>Вікно не показує запису, який можна позначити</translation>
    </message>
</context>
<context>
    <name>Downloader</name>
    <message>
        <source>The download stalled and was stopped.</source>
        <translation>Завантаження зависло, його зупинено.</translation>
    </message>
    <message>
        <source>The download took too long and was stopped.</source>
        <translation>Завантаження тривало надто довго, його зупинено.</translation>
    </message>
    <message>
        <source>The address is not secure (https) and was not used.</source>
        <translation>Адреса не захищена (https), тож її не використано.</translation>
    </message>
    <message>
        <source>The download is larger than expected and was stopped.</source>
        <translation>Завантаження більше, ніж очікувалося, його зупинено.</translation>
    </message>
    <message>
        <source>The firmware file arrived incomplete.</source>
        <translation>Файл мікропрограми надійшов не повністю.</translation>
    </message>
    <message>
        <source>Server does not have firmware file.</source>
        <translation>На сервері немає файлу мікропрограми.</translation>
    </message>
    <message>
        <source>The update information could not be read.</source>
        <translation>Не вдалося прочитати відомості про оновлення.</translation>
    </message>
</context>
<context>
    <name>GLWidget</name>
    <message>
        <source>Channels: %1 Sample rate: %2 Hz</source>
        <translation>Канали: %1 Частота вибірки: %2 Hz</translation>
    </message>
    <message>
        <source>Channels: %1 Sample rate: %2%3</source>
        <translation>Канали: %1 Частота вибірки: %2%3</translation>
    </message>
    <message>
        <source>, Measurement time: %3</source>
        <translation>, Час вимірювання: %3</translation>
    </message>
    <message>
        <source>Voltage, V</source>
        <translation>Напруга, V</translation>
    </message>
    <message>
        <source>Current, A</source>
        <translation>Струм, A</translation>
    </message>
    <message>
        <source>Frequency, Hz</source>
        <translation>Частота, Hz</translation>
    </message>
    <message>
        <source>Temperature, °F</source>
        <translation>Температура, °F</translation>
    </message>
    <message>
        <source>Temperature, °C</source>
        <translation>Температура, °C</translation>
    </message>
</context>
<context>
    <name>HidDevice</name>
    <message>
        <source>%1 (process %2)</source>
        <translation>%1 (процес %2)</translation>
    </message>
    <message>
        <source>this user has no permission to open it</source>
        <translation>цей користувач не має права його відкрити</translation>
    </message>
    <message>
        <source>this user has no permission to open its device node %1</source>
        <translation>цей користувач не має права відкрити його файл пристрою %1</translation>
    </message>
    <message>
        <source>it is in use by another program</source>
        <translation>його використовує інша програма</translation>
    </message>
    <message>
        <source>it is in use by another program, %1</source>
        <translation>його використовує інша програма, %1</translation>
    </message>
    <message>
        <source>the system refused to open it</source>
        <translation>система не дозволила його відкрити</translation>
    </message>
    <message>
        <source>Firmware file too short.</source>
        <translation>Файл мікропрограми закороткий.</translation>
    </message>
    <message>
        <source>Update cancelled.</source>
        <translation>Оновлення скасовано.</translation>
    </message>
    <message>
        <source>The unit did not enter its bootloader.</source>
        <translation>Блок не перейшов у режим завантажувача.</translation>
    </message>
    <message>
        <source>The unit did not take the data.</source>
        <translation>Блок не прийняв дані.</translation>
    </message>
    <message>
        <source>Bootloader returns ERROR.</source>
        <translation>Завантажувач повернув ПОМИЛКУ.</translation>
    </message>
    <message>
        <source>The bootloader did not confirm the image.</source>
        <translation>Завантажувач не підтвердив образ.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>toolBar</source>
        <translation>Панель інструментів</translation>
    </message>
    <message>
        <source>Device connected</source>
        <translation>Пристрій підключено</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <source> - no device connected</source>
        <translation> — пристрій не підключено</translation>
    </message>
    <message>
        <source>Device disconnected</source>
        <translation>Пристрій відключено</translation>
    </message>
    <message>
        <source> - unit found but cannot be opened</source>
        <translation> — блок знайдено, але його не вдається відкрити</translation>
    </message>
    <message>
        <source>A unit is attached but cannot be opened: %1.</source>
        <translation>Блок під’єднано, але його не вдається відкрити: %1.</translation>
    </message>
    <message>
        <source>A unit (serial number %1) is attached but cannot be opened: %2.</source>
        <translation>Блок (серійний номер %1) під’єднано, але його не вдається відкрити: %2.</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>доступ заборонено</translation>
    </message>
    <message>
        <source>Close the other program, then plug the unit in again.</source>
        <translation>Закрийте іншу програму, потім від’єднайте блок і під’єднайте знову.</translation>
    </message>
    <message>
        <source>Unit cannot be opened</source>
        <translation>Не вдається відкрити блок</translation>
    </message>
    <message>
        <source>FAILED to start measuring: </source>
        <translation>НЕ ВДАЛОСЯ почати вимірювання: </translation>
    </message>
    <message>
        <source>Measuring...</source>
        <translation>Вимірювання…</translation>
    </message>
    <message>
        <source>The unit ended the recording; everything it sent is kept.</source>
        <translation>Блок завершив запис; усе, що він надіслав, збережено.</translation>
    </message>
    <message>
        <source>The unit sent &quot;%1&quot; during the recording; it was ignored and the recording goes on.</source>
        <translation>Під час запису блок надіслав «%1»; це проігноровано, запис триває.</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Керування</translation>
    </message>
    <message>
        <source>Attention! The current has exceeded 1A.</source>
        <translation>Увага! Струм перевищив 1A.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Відкрити</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вигляд</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <source>Stop measurements after the specified number of seconds</source>
        <translation>Зупинити вимірювання через вказану кількість секунд</translation>
    </message>
    <message>
        <source>Custom: </source>
        <translation>Власний: </translation>
    </message>
    <message>
        <source>Enter value</source>
        <translation>Введіть значення</translation>
    </message>
    <message>
        <source>Close tabs to the left</source>
        <translation>Закрити вкладки ліворуч</translation>
    </message>
    <message>
        <source>Close tabs to the right</source>
        <translation>Закрити вкладки праворуч</translation>
    </message>
    <message>
        <source>Close all tabs</source>
        <translation>Закрити всі вкладки</translation>
    </message>
    <message>
        <source>Time: </source>
        <translation>Час: </translation>
    </message>
    <message>
        <source>Time, sec: </source>
        <translation>Час, s: </translation>
    </message>
    <message>
        <source>A new software version is available. Go to Settings to update.</source>
        <translation>Доступна нова версія програми. Оновити її можна в Налаштуваннях.</translation>
    </message>
    <message>
        <source>A new firmware version is available. Go to Settings to update.</source>
        <translation>Доступна нова версія мікропрограми. Оновити її можна в Налаштуваннях.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Time, sec</source>
        <translation>Час, s</translation>
    </message>
    <message>
        <source>Capture </source>
        <translation>Запис </translation>
    </message>
    <message>
        <source>its folder cannot be made</source>
        <translation>не вдається створити його теку</translation>
    </message>
    <message>
        <source>less than %1 MB are free there</source>
        <translation>там вільно менше ніж %1 MB</translation>
    </message>
    <message>
        <source>The recording could not start: its file %1 could not be created (%2).</source>
        <translation>Не вдалося почати запис: не вдалося створити його файл %1 (%2).</translation>
    </message>
    <message>
        <source>Recording not started</source>
        <translation>Запис не почато</translation>
    </message>
    <message>
        <source>Recording a run of the power unit</source>
        <translation>Триває запис вимірювань блока живлення</translation>
    </message>
    <message>
        <source>Stops after %1 s (time limit)</source>
        <translation>Зупиниться через %1 s (обмеження часу)</translation>
    </message>
    <message>
        <source>Stopped after %1 s: time limit</source>
        <translation>Зупинено через %1 s: обмеження часу</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Запис зупинено</translation>
    </message>
    <message>
        <source>Couldn&apos;t save file </source>
        <translation>Не вдалося зберегти файл </translation>
    </message>
    <message>
        <source>Saved without the newest points, which could not be written: </source>
        <translation>Збережено без найновіших точок, які не вдалося записати: </translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Збережено</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Відкрити файл</translation>
    </message>
    <message>
        <source>The file is in the wrong format</source>
        <translation>Файл має неправильний формат</translation>
    </message>
    <message>
        <source>Loaded</source>
        <translation>Завантажено</translation>
    </message>
    <message>
        <source>not all of it could be read</source>
        <translation>його вдалося прочитати не повністю</translation>
    </message>
    <message>
        <source>%1 of its %2 records have times that are not finite or do not rise</source>
        <translation>у %1 з %2 його записів час нескінченний або не зростає</translation>
    </message>
    <message>
        <source>%1 values are not finite numbers</source>
        <translation>%1 значень не є скінченними числами</translation>
    </message>
    <message>
        <source>%1 is open, but %2. Those parts may be drawn in the wrong place or not at all.</source>
        <translation>%1 відкрито, але %2. Ці частини можуть бути показані не на своєму місці або не показані зовсім.</translation>
    </message>
    <message>
        <source>, and </source>
        <translation>, а також </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source> %1 connected</source>
        <translation> %1 підключено</translation>
    </message>
    <message>
        <source>The udev rule 60-kelvane-power.rules lets you open it. The package installs it as /usr/lib/udev/rules.d/60-kelvane-power.rules; a build from source needs: sudo install -m 644 packaging/60-kelvane-power.rules /etc/udev/rules.d/. Then run sudo udevadm control --reload &amp;&amp; sudo udevadm trigger and plug the unit in again.</source>
        <translation>Відкрити його дозволяє правило udev 60-kelvane-power.rules. Пакунок встановлює його як /usr/lib/udev/rules.d/60-kelvane-power.rules; для збірки з вихідного коду потрібно: sudo install -m 644 packaging/60-kelvane-power.rules /etc/udev/rules.d/. Потім виконайте sudo udevadm control --reload &amp;&amp; sudo udevadm trigger і під’єднайте блок знову.</translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation>Панель керування</translation>
    </message>
    <message>
        <source>Light theme</source>
        <translation>Світла тема</translation>
    </message>
    <message>
        <source>Dark theme</source>
        <translation>Темна тема</translation>
    </message>
    <message>
        <source>Tick up to five channels and press ▶ to record</source>
        <translation>Позначте до п’яти каналів і натисніть ▶, щоб почати запис</translation>
    </message>
    <message>
        <source>Connect a Kelvane Power unit by USB</source>
        <translation>Під’єднайте блок Kelvane Power через USB</translation>
    </message>
    <message>
        <source>Settings can&apos;t be opened during a recording: stop it with ■ first.</source>
        <translation>Під час запису налаштування не відкриваються: спершу зупиніть його кнопкою ■.</translation>
    </message>
    <message>
        <source>Close %1?</source>
        <translation>Закрити %1?</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Експорт</translation>
    </message>
    <message>
        <source>Export CSV of the whole recording…</source>
        <translation>Експортувати в CSV увесь запис…</translation>
    </message>
    <message>
        <source>Export CSV of the visible span…</source>
        <translation>Експортувати в CSV видимий проміжок…</translation>
    </message>
    <message>
        <source>Export CSV of the selection…</source>
        <translation>Експортувати в CSV виділений проміжок…</translation>
    </message>
    <message>
        <source>Save plot image…</source>
        <translation>Зберегти зображення графіка…</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Експорт у CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Файли CSV (*.csv)</translation>
    </message>
    <message>
        <source>Exporting %1</source>
        <translation>Експортування %1</translation>
    </message>
    <message>
        <source>Exported to %1</source>
        <translation>Експортовано до %1</translation>
    </message>
    <message>
        <source>Export cancelled; no file was written</source>
        <translation>Експорт скасовано; файл не записано</translation>
    </message>
    <message>
        <source>The CSV file could not be written: %1</source>
        <translation>Не вдалося записати файл CSV: %1</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>Зображення PNG (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>Малюнок SVG (*.svg)</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>Документ PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Save plot image</source>
        <translation>Збереження зображення графіка</translation>
    </message>
    <message>
        <source>Plot saved to %1</source>
        <translation>Графік збережено до %1</translation>
    </message>
    <message>
        <source>The image could not be written: %1</source>
        <translation>Не вдалося записати зображення: %1</translation>
    </message>
    <message>
        <source>Autoscale</source>
        <translation>Автомасштаб</translation>
    </message>
    <message>
        <source>Fit the value axes to the data shown. Double-click a value axis to fit only that one</source>
        <translation>Підігнати осі значень під показані дані. Подвійне клацання на осі значень підганяє лише її</translation>
    </message>
    <message>
        <source>Fit all</source>
        <translation>Увесь запис</translation>
    </message>
    <message>
        <source>Overview of the recording</source>
        <translation>Огляд запису</translation>
    </message>
    <message>
        <source>A unit is attached but cannot be opened; the status row below says why and how to fix it</source>
        <translation>Блок під’єднано, але його не вдається відкрити; чому і як це виправити, сказано в рядку стану нижче</translation>
    </message>
    <message>
        <source>Zoom 1:1</source>
        <translation>Масштаб 1:1</translation>
    </message>
    <message>
        <source>the update server answered, but the answer could not be used: %1</source>
        <translation>сервер оновлень відповів, але відповідь неможливо використати: %1</translation>
    </message>
    <message>
        <source>the update server could not be reached: %1</source>
        <translation>не вдалося зв’язатися із сервером оновлень: %1</translation>
    </message>
    <message>
        <source>The check for new software failed:</source>
        <translation>Не вдалося перевірити нову версію програми:</translation>
    </message>
    <message>
        <source>The check for new firmware failed:</source>
        <translation>Не вдалося перевірити нову версію мікропрограми:</translation>
    </message>
    <message>
        <source>1 sample lost</source>
        <translation>1 вибірку втрачено</translation>
    </message>
    <message numerus="yes">
        <source>%n samples lost</source>
        <translation>
            <numerusform>%n вибірку втрачено</numerusform>
            <numerusform>%n вибірки втрачено</numerusform>
            <numerusform>%n вибірок втрачено</numerusform>
        </translation>
    </message>
    <message>
        <source>1 corrupt sample counter (its samples kept)</source>
        <translation>1 пошкоджений лічильник вибірок (вибірки збережено)</translation>
    </message>
    <message numerus="yes">
        <source>%n corrupt sample counters (their samples kept)</source>
        <translation>
            <numerusform>%n пошкоджений лічильник вибірок (вибірки збережено)</numerusform>
            <numerusform>%n пошкоджені лічильники вибірок (вибірки збережено)</numerusform>
            <numerusform>%n пошкоджених лічильників вибірок (вибірки збережено)</numerusform>
        </translation>
    </message>
    <message>
        <source>1 unexpected answer ignored</source>
        <translation>1 неочікувану відповідь проігноровано</translation>
    </message>
    <message numerus="yes">
        <source>%n unexpected answers ignored</source>
        <translation>
            <numerusform>%n неочікувану відповідь проігноровано</numerusform>
            <numerusform>%n неочікувані відповіді проігноровано</numerusform>
            <numerusform>%n неочікуваних відповідей проігноровано</numerusform>
        </translation>
    </message>
    <message>
        <source>Time limit, s</source>
        <translation>Обмеження часу, s</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>Recover recordings…</source>
        <translation>Відновити записи…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Вийти</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Довідка</translation>
    </message>
    <message>
        <source>Quenlor Ampora &amp;Help</source>
        <translation>&amp;Довідка Quenlor Ampora</translation>
    </message>
    <message>
        <source>%1 was not opened: a run is recording</source>
        <translation>%1 не відкрито: триває запис</translation>
    </message>
    <message>
        <source>%1 cannot be opened: there is no such file.</source>
        <translation>Не вдається відкрити %1: такого файлу немає.</translation>
    </message>
    <message>
        <source>Recover recordings</source>
        <translation>Відновлення записів</translation>
    </message>
    <message>
        <source>There are no unsaved recordings to recover.</source>
        <translation>Немає незбережених записів для відновлення.</translation>
    </message>
    <message>
        <source>Quenlor Ampora Help</source>
        <translation>Довідка Quenlor Ampora</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Quenlor Ampora&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Record:&lt;/b&gt; tick up to five channels in the Control panel, choose a rate and press Start; Esc stops the run. The measuring time in the toolbar ends a run by itself.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Browse:&lt;/b&gt; drag the plot or its time axis to move, turn the wheel to zoom about the pointer; Left/Right, PgUp/PgDn, Home/End and + and − do the same from the keyboard. &quot;Fit all&quot; in the View menu shows the whole recording.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Files:&lt;/b&gt; Ctrl+O opens a recording, Ctrl+S saves the shown one; recordings also open from the file manager or with &lt;tt&gt;ampora FILE&lt;/tt&gt;. File → Recover recordings lists the recordings an earlier start left unsaved.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Command line:&lt;/b&gt; &lt;tt&gt;ampora info&lt;/tt&gt;, &lt;tt&gt;export&lt;/tt&gt; and &lt;tt&gt;stats&lt;/tt&gt; work on recordings without a window; &lt;tt&gt;ampora --help&lt;/tt&gt; and &lt;tt&gt;man ampora&lt;/tt&gt; tell more.&lt;/p&gt;&lt;p&gt;Ctrl+Q quits; F1 shows this text.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Quenlor Ampora&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Запис:&lt;/b&gt; позначте до п’яти каналів на панелі керування, виберіть частоту й натисніть ▶ (Почати вимірювання); Esc зупиняє запис. Час вимірювання на панелі інструментів сам завершує запис.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Перегляд:&lt;/b&gt; перетягуйте графік або його вісь часу, щоб переміститися, крутіть коліщатко, щоб змінити масштаб навколо вказівника; з клавіатури те саме роблять Left/Right, PgUp/PgDn, Home/End, + і −. «Увесь запис» у меню «Вигляд» показує весь запис.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Файли:&lt;/b&gt; Ctrl+O відкриває запис, Ctrl+S зберігає показаний; записи відкриваються також із файлового менеджера або командою &lt;tt&gt;ampora ФАЙЛ&lt;/tt&gt;. Файл → Відновити записи показує записи, які залишилися незбереженими після попереднього запуску.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Командний рядок:&lt;/b&gt; &lt;tt&gt;ampora info&lt;/tt&gt;, &lt;tt&gt;export&lt;/tt&gt; і &lt;tt&gt;stats&lt;/tt&gt; працюють із записами без вікна; докладніше — &lt;tt&gt;ampora --help&lt;/tt&gt; і &lt;tt&gt;man ampora&lt;/tt&gt;.&lt;/p&gt;&lt;p&gt;Ctrl+Q — вихід; F1 показує цей текст.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>A unit of the other model is connected.</source>
        <translation>Підключено блок іншої моделі.</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Запис</translation>
    </message>
    <message>
        <source>Recording stopped: %1 recorded.</source>
        <translation>Запис зупинено: записано %1.</translation>
    </message>
    <message>
        <source>The unit was unplugged: the recording ended, and everything it sent is kept.</source>
        <translation>Блок від’єднано: запис завершено, усе, що він надіслав, збережено.</translation>
    </message>
    <message>
        <source>The recording was stopped: less than %1 MB are free on the disk that holds it. The %2 recorded are kept in %3. Free some disk space before the next run.</source>
        <translation>Запис зупинено: на диску з ним вільно менше ніж %1 MB. Записане (%2) збережено в %3. Перед наступним записом звільніть місце на диску.</translation>
    </message>
    <message>
        <source>Not every record of the recording reached its file (%1): save it where there is room.</source>
        <translation>Не всі дані запису потрапили в його файл (%1): збережіть запис туди, де є місце.</translation>
    </message>
    <message>
        <source>The unit did not confirm the stop; the recording ended here with everything it sent. If it still sends samples, they are not recorded.</source>
        <translation>Блок не підтвердив зупинку; запис завершено тут з усім, що він надіслав. Якщо блок і далі надсилає вибірки, вони не записуються.</translation>
    </message>
    <message>
        <source>Lanes</source>
        <translation>Смуги</translation>
    </message>
    <message>
        <source>Each channel in a lane of its own, with its own value axis</source>
        <translation>Кожен канал в окремій смузі, зі своєю віссю значень</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Збереження %1</translation>
    </message>
    <message>
        <source>Saved; the recording goes on into %1</source>
        <translation>Збережено; запис триває в %1</translation>
    </message>
    <message>
        <source>its last record is incomplete</source>
        <translation>його останній запис неповний</translation>
    </message>
    <message>
        <source>Not saved: %1. Save before closing?</source>
        <translation>Не збережено: %1. Зберегти перед закриттям?</translation>
    </message>
    <message>
        <source>%1 is recording; closing stops it.</source>
        <translation>%1 ще записується; закриття зупинить запис.</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Зберегти…</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Відкинути</translation>
    </message>
    <message>
        <source>%1 is recording. Stop the recording and close it?</source>
        <translation>%1 ще записується. Зупинити запис і закрити?</translation>
    </message>
    <message>
        <source>The recording was stopped: its file %1 could not be written (%2). What it could not take is kept in memory: save the recording where there is room. Free some disk space before the next run.</source>
        <translation>Запис зупинено: його файл %1 не вдалося записати (%2). Те, чого файл не прийняв, зберігається в пам’яті: збережіть запис туди, де є місце. Звільніть місце на диску перед наступним записом.</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Запис</translation>
    </message>
    <message>
        <source>&amp;Mark</source>
        <translation>&amp;Позначити</translation>
    </message>
    <message>
        <source>Marks the newest sample during a run, else the cursor A, the pointer or the middle of the view</source>
        <translation>Позначає найновішу вибірку під час запису, інакше курсор A, вказівник або середину видимої частини</translation>
    </message>
    <message>
        <source>&amp;Conditions…</source>
        <translation>&amp;Умови…</translation>
    </message>
    <message>
        <source>Markers</source>
        <translation>Мітки</translation>
    </message>
    <message>
        <source>Conditions checked on every sample of the next run: none</source>
        <translation>Умови, що перевіряються на кожній вибірці наступного запису: немає</translation>
    </message>
    <message>
        <source>Conditions of the next run: %1</source>
        <translation>Умови наступного запису: %1</translation>
    </message>
    <message>
        <source>Marker %1</source>
        <translation>Мітка %1</translation>
    </message>
    <message>
        <source>Marked %1 at %2</source>
        <translation>Поставлено мітку %1 на %2</translation>
    </message>
    <message>
        <source>Condition %1 met at %2 (value %3).</source>
        <translation>Умову %1 виконано на %2 (значення %3).</translation>
    </message>
    <message>
        <source>The output was switched off.</source>
        <translation>Вихід вимкнено.</translation>
    </message>
    <message>
        <source>Recording condition met</source>
        <translation>Умову запису виконано</translation>
    </message>
    <message>
        <source>Stopped by the condition %1 after %2.</source>
        <translation>Зупинено умовою %1 через %2.</translation>
    </message>
    <message>
        <source>Conditions: %1</source>
        <translation>Умови: %1</translation>
    </message>
</context>
<context>
    <name>MarkerList</name>
    <message>
        <source>the markers are not readable (%1)</source>
        <translation>мітки не вдається прочитати (%1)</translation>
    </message>
    <message>
        <source>the markers were written by a newer version</source>
        <translation>мітки записано новішою версією</translation>
    </message>
    <message>
        <source>%1 is no markers file</source>
        <translation>%1 не є файлом міток</translation>
    </message>
    <message>
        <source>%1 could not be deleted</source>
        <translation>не вдалося видалити %1</translation>
    </message>
</context>
<context>
    <name>MarkerPanel</name>
    <message>
        <source>Time</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>Мітка</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Позначити</translation>
    </message>
    <message>
        <source>Marks the newest sample during a run, else the cursor A, the pointer or the middle of the view (key M)</source>
        <translation>Позначає найновішу вибірку під час запису, інакше курсор A, вказівник або середину видимої частини (клавіша M)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Statistics between</source>
        <translation>Статистика між</translation>
    </message>
    <message>
        <source>Puts the time cursors on the two selected markers: the statistics take the span between</source>
        <translation>Ставить курсори часу на дві вибрані мітки: статистика береться з проміжку між ними</translation>
    </message>
</context>
<context>
    <name>NavigationBar</name>
    <message>
        <source>Go to time…</source>
        <translation>Перейти до часу…</translation>
    </message>
    <message>
        <source>Seconds, or hours:minutes:seconds; Enter centres the view there</source>
        <translation>Секунди або години:хвилини:секунди; Enter ставить цей час у центр</translation>
    </message>
    <message>
        <source>Fit all</source>
        <translation>Увесь запис</translation>
    </message>
    <message>
        <source>Show the whole recording</source>
        <translation>Показати увесь запис</translation>
    </message>
    <message>
        <source>Cursors</source>
        <translation>Курсори</translation>
    </message>
    <message>
        <source>Two time cursors to drag on the plot, with the values at each and their differences. Control and drag on the plot selects a span.</source>
        <translation>Два курсори часу, які можна перетягувати по графіку, зі значеннями в кожному та різницею між ними. Перетягування з Control на графіку виділяє проміжок.</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Статистика</translation>
    </message>
    <message>
        <source>Minimum, maximum, mean, charge and energy of the span between the cursors, or of the whole recording</source>
        <translation>Мінімум, максимум, середнє, заряд і енергія проміжку між курсорами або всього запису</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>Not live</source>
        <translation>Не наживо</translation>
    </message>
    <message>
        <source>The recording goes on; the view stays where you put it</source>
        <translation>Запис триває; вигляд лишається там, де ви його поставили</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>Назад наживо</translation>
    </message>
    <message>
        <source>Follow the newest samples again (End)</source>
        <translation>Знову стежити за найновішими вибірками (End)</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Вигляд</translation>
    </message>
    <message>
        <source>Color theme</source>
        <translation>Колірна тема</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Темна</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Світла</translation>
    </message>
    <message>
        <source>Time format</source>
        <translation>Формат часу</translation>
    </message>
    <message>
        <source>hh:mm:ss.s</source>
        <translation>hh:mm:ss.s</translation>
    </message>
    <message>
        <source>ss.s</source>
        <translation>ss.s</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Мова</translation>
    </message>
    <message>
        <source>Power 600 Settings</source>
        <translation>Налаштування блока</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Живлення</translation>
    </message>
    <message>
        <source>Use Long Touch for Switch On/Off</source>
        <translation>Вмикати й вимикати довгим дотиком</translation>
    </message>
    <message>
        <source>Restore output after the mains resume</source>
        <translation>Відновлювати вихід після повернення мережі</translation>
    </message>
    <message>
        <source>Auto Switch Off when consumption is lower than</source>
        <translation>Автоматично вимикати, коли споживання нижче ніж</translation>
    </message>
    <message>
        <source>A after</source>
        <translation>A протягом</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>хвилин</translation>
    </message>
    <message>
        <source>Auto Switch On at </source>
        <translation>Автоматично вмикати о </translation>
    </message>
    <message>
        <source>hh:mm </source>
        <translation>hh:mm </translation>
    </message>
    <message>
        <source>Auto Switch Off at </source>
        <translation>Автоматично вимикати о </translation>
    </message>
    <message>
        <source>Display time options</source>
        <translation>Показ часу</translation>
    </message>
    <message>
        <source>Classic Watch</source>
        <translation>Стрілковий годинник</translation>
    </message>
    <message>
        <source>Digital Watch</source>
        <translation>Цифровий годинник</translation>
    </message>
    <message>
        <source>Display format</source>
        <translation>Формат показу</translation>
    </message>
    <message>
        <source>Temperature, %1F</source>
        <translation>Температура, %1F</translation>
    </message>
    <message>
        <source>24h time format</source>
        <translation>24-годинний формат часу</translation>
    </message>
    <message>
        <source>Date format</source>
        <translation>Формат дати</translation>
    </message>
    <message>
        <source>Status Screen</source>
        <translation>Екран стану</translation>
    </message>
    <message>
        <source>Show sequentially every</source>
        <translation>Показувати по черзі кожні</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Show TOTAL</source>
        <translation>Показ TOTAL</translation>
    </message>
    <message>
        <source>Show POWER</source>
        <translation>Показ POWER</translation>
    </message>
    <message>
        <source>Show SITE</source>
        <translation>Показ SITE</translation>
    </message>
    <message>
        <source>USB Screen</source>
        <translation>Екран USB</translation>
    </message>
    <message>
        <source>Show USB1</source>
        <translation>Показ USB1</translation>
    </message>
    <message>
        <source>ShowUSB2</source>
        <translation>Показ USB2</translation>
    </message>
    <message>
        <source>Show USB3</source>
        <translation>Показ USB3</translation>
    </message>
    <message>
        <source>Show USB4</source>
        <translation>Показ USB4</translation>
    </message>
    <message>
        <source>Tune/Trim 12V (%1)</source>
        <translation>Підстроювання 12V (%1)</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Напруга</translation>
    </message>
    <message>
        <source>Raw digipot</source>
        <translation>Сире значення digipot</translation>
    </message>
    <message>
        <source>Vtune</source>
        <translation>Vtune</translation>
    </message>
    <message>
        <source>Sync. Time</source>
        <translation>Синхронізація часу</translation>
    </message>
    <message>
        <source>PC time</source>
        <translation>Час ПК</translation>
    </message>
    <message>
        <source>hh:mm MM/dd/yyyy</source>
        <translation>hh:mm MM/dd/yyyy</translation>
    </message>
    <message>
        <source>Last Sync time</source>
        <translation>Остання синхронізація</translation>
    </message>
    <message>
        <source>Sync. Now</source>
        <translation>Синхронізувати</translation>
    </message>
    <message>
        <source>Device info</source>
        <translation>Про пристрій</translation>
    </message>
    <message>
        <source>Serial number: </source>
        <translation>Серійний номер: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Версія: </translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Імпорт</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Типові значення</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Застосувати</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Експорт</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Оновлення</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Мікропрограма</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Версія:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Автоматично перевіряти оновлення</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Перевірити</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступна нова версія</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Докладніше</translation>
    </message>
    <message>
        <source>Update from file</source>
        <translation>Оновити з файлу</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Програма</translation>
    </message>
    <message>
        <source>Software info</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Завантажити</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>Ampora</source>
        <translation>Ampora</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версія</translation>
    </message>
    <message>
        <source>Copyright %1 2026 Quenlor. Licensed under the GNU GPL, version 3 or later.</source>
        <translation>Авторське право %1 2026 Quenlor. Поширюється на умовах GNU GPL версії 3 або пізнішої.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.quenlor.example&quot;&gt;Home Page&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.quenlor.example&quot;&gt;Домашня сторінка&lt;/a&gt;</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.quenlor.example/manuals/kelvane-power-600.pdf&quot;&gt;Help&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.quenlor.example/manuals/kelvane-power-600.pdf&quot;&gt;Довідка&lt;/a&gt;</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Про Qt</translation>
    </message>
    <message>
        <source>Tune/Trim 12V</source>
        <translation>Підстроювання 12V</translation>
    </message>
    <message>
        <source>The unit did not confirm the 12 V trim. Check the connection and try again.</source>
        <translation>Блок не підтвердив підстроювання 12 V. Перевірте з’єднання та спробуйте ще раз.</translation>
    </message>
    <message>
        <source>&quot;v12Value&quot; must be a number from %1 to %2.</source>
        <translation>«v12Value» має бути числом від %1 до %2.</translation>
    </message>
</context>
<context>
    <name>OptionsDialog500</name>
    <message>
        <source>Settings</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Вигляд</translation>
    </message>
    <message>
        <source>Color theme</source>
        <translation>Колірна тема</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Темна</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Світла</translation>
    </message>
    <message>
        <source>Time format</source>
        <translation>Формат часу</translation>
    </message>
    <message>
        <source>hh:mm:ss.s</source>
        <translation>hh:mm:ss.s</translation>
    </message>
    <message>
        <source>sss.s</source>
        <translation>sss.s</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Мова</translation>
    </message>
    <message>
        <source>Power 500 Settings</source>
        <translation>Налаштування блока</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Живлення</translation>
    </message>
    <message>
        <source>Use Long Touch for Switch On/Off</source>
        <translation>Вмикати й вимикати довгим дотиком</translation>
    </message>
    <message>
        <source>Restore output after the mains resume</source>
        <translation>Відновлювати вихід після повернення мережі</translation>
    </message>
    <message>
        <source>Auto Switch Off when consumption is lower than</source>
        <translation>Автоматично вимикати, коли споживання нижче ніж</translation>
    </message>
    <message>
        <source>A after</source>
        <translation>A протягом</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>хвилин</translation>
    </message>
    <message>
        <source>Auto Switch On at </source>
        <translation>Автоматично вмикати о </translation>
    </message>
    <message>
        <source>hh:mm </source>
        <translation>hh:mm </translation>
    </message>
    <message>
        <source>Auto Switch Off at </source>
        <translation>Автоматично вимикати о </translation>
    </message>
    <message>
        <source>Display time when Switched Off</source>
        <translation>Показувати час, коли вимкнено</translation>
    </message>
    <message>
        <source>Classic Watch</source>
        <translation>Стрілковий годинник</translation>
    </message>
    <message>
        <source>Digital Watch</source>
        <translation>Цифровий годинник</translation>
    </message>
    <message>
        <source>Temperature, %1F</source>
        <translation>Температура, %1F</translation>
    </message>
    <message>
        <source>24h time format</source>
        <translation>24-годинний формат часу</translation>
    </message>
    <message>
        <source>Date format</source>
        <translation>Формат дати</translation>
    </message>
    <message>
        <source>Status Screen</source>
        <translation>Екран стану</translation>
    </message>
    <message>
        <source>Show sequentially every</source>
        <translation>Показувати по черзі кожні</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Show TOTAL</source>
        <translation>Показ TOTAL</translation>
    </message>
    <message>
        <source>Show POWER</source>
        <translation>Показ POWER</translation>
    </message>
    <message>
        <source>Show AUX</source>
        <translation>Показ AUX</translation>
    </message>
    <message>
        <source>Show SITE</source>
        <translation>Показ SITE</translation>
    </message>
    <message>
        <source>Tune/Trim 12V</source>
        <translation>Підстроювання 12V</translation>
    </message>
    <message>
        <source>USB1</source>
        <translation>USB1</translation>
    </message>
    <message>
        <source>USB2</source>
        <translation>USB2</translation>
    </message>
    <message>
        <source>USB3</source>
        <translation>USB3</translation>
    </message>
    <message>
        <source>USB4</source>
        <translation>USB4</translation>
    </message>
    <message>
        <source>Sync. Time</source>
        <translation>Синхронізація часу</translation>
    </message>
    <message>
        <source>PC time</source>
        <translation>Час ПК</translation>
    </message>
    <message>
        <source>hh:mm MM/dd/yyyy</source>
        <translation>hh:mm MM/dd/yyyy</translation>
    </message>
    <message>
        <source>Last Sync time</source>
        <translation>Остання синхронізація</translation>
    </message>
    <message>
        <source>Sync. Now</source>
        <translation>Синхронізувати</translation>
    </message>
    <message>
        <source>Device info</source>
        <translation>Про пристрій</translation>
    </message>
    <message>
        <source>Serial number: </source>
        <translation>Серійний номер: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Версія: </translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Імпорт</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Типові значення</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Застосувати</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Експорт</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Оновлення</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Мікропрограма</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Версія:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Автоматично перевіряти оновлення</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Перевірити</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступна нова версія</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Докладніше</translation>
    </message>
    <message>
        <source>Update from file</source>
        <translation>Оновити з файлу</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Програма</translation>
    </message>
    <message>
        <source>Software info</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Завантажити</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>Ampora</source>
        <translation>Ampora</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версія</translation>
    </message>
    <message>
        <source>Copyright %1 2026 Quenlor. Licensed under the GNU GPL, version 3 or later.</source>
        <translation>Авторське право %1 2026 Quenlor. Поширюється на умовах GNU GPL версії 3 або пізнішої.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.quenlor.example&quot;&gt;Home Page&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.quenlor.example&quot;&gt;Домашня сторінка&lt;/a&gt;</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.quenlor.example/manuals/kelvane-power-500.pdf&quot;&gt;Help&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.quenlor.example/manuals/kelvane-power-500.pdf&quot;&gt;Довідка&lt;/a&gt;</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Про Qt</translation>
    </message>
</context>
<context>
    <name>OptionsDialogBase</name>
    <message>
        <source>NONE</source>
        <translation>НЕМАЄ</translation>
    </message>
    <message>
        <source>TOTAL</source>
        <translation>TOTAL</translation>
    </message>
    <message>
        <source>POWER</source>
        <translation>POWER</translation>
    </message>
    <message>
        <source>LOAD</source>
        <translation>LOAD</translation>
    </message>
    <message>
        <source>AUX</source>
        <translation>AUX</translation>
    </message>
    <message>
        <source>USB C</source>
        <translation>USB C</translation>
    </message>
    <message>
        <source>SITE</source>
        <translation>SITE</translation>
    </message>
    <message>
        <source>Qt</source>
        <translation>Qt</translation>
    </message>
    <message>
        <source>Choose file</source>
        <translation>Виберіть файл</translation>
    </message>
    <message>
        <source>Firmware info</source>
        <translation>Про мікропрограму</translation>
    </message>
    <message>
        <source>Software info</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>Could not reach the update server: %1</source>
        <translation>Не вдалося зв’язатися з сервером оновлень: %1</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступна нова версія</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Оновлень немає</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Перевірити</translation>
    </message>
    <message>
        <source>Temperature, %1F</source>
        <translation>Температура, %1F</translation>
    </message>
    <message>
        <source>Serial number: </source>
        <translation>Серійний номер: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Версія: </translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Попередження</translation>
    </message>
    <message>
        <source>Device disconnected</source>
        <translation>Пристрій відключено</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Ampora </source>
        <translation>Ampora </translation>
    </message>
    <message>
        <source>Settings are not saved. Save now?</source>
        <translation>Налаштування не збережено. Зберегти зараз?</translation>
    </message>
    <message>
        <source>Export settings to JSON</source>
        <translation>Експортувати налаштування в JSON</translation>
    </message>
    <message>
        <source>Import settings from JSON</source>
        <translation>Імпортувати налаштування з JSON</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not imported. %2</source>
        <translation>«%1» не імпортовано. %2</translation>
    </message>
    <message>
        <source>It cannot be read: %1</source>
        <translation>Його не вдається прочитати: %1</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Перевірка</translation>
    </message>
    <message>
        <source>Open firmware file</source>
        <translation>Відкрити файл мікропрограми</translation>
    </message>
    <message>
        <source>Download SW</source>
        <translation>Завантажити програму</translation>
    </message>
    <message>
        <source>File name is empty. Nothing to download.</source>
        <translation>Назва файлу порожня. Нема чого завантажувати.</translation>
    </message>
    <message>
        <source>Default web browser downloads file </source>
        <translation>Типовий вебпереглядач завантажує файл </translation>
    </message>
    <message>
        <source>Default web browser can&apos;t download file </source>
        <translation>Типовий вебпереглядач не може завантажити файл </translation>
    </message>
    <message>
        <source>The update server answered, but the answer could not be used: %1</source>
        <translation>Сервер оновлень відповів, але відповідь неможливо використати: %1</translation>
    </message>
</context>
<context>
    <name>OverviewStrip</name>
    <message>
        <source>The whole recording: click or drag to move the view</source>
        <translation>Увесь запис: клацніть або перетягніть, щоб перемістити видиму частину</translation>
    </message>
    <message>
        <source>Summarising the recording… %1%</source>
        <translation>Підсумовування запису… %1%</translation>
    </message>
</context>
<context>
    <name>PowerAxisRect</name>
    <message>
        <source>Use mouse to move time window left and right. Use mouse wheel to zoom in or zoom out the time window displayed</source>
        <translation>Перетягуйте мишею, щоб зсунути часове вікно ліворуч чи праворуч. Коліщатком миші збільшуйте або зменшуйте показане часове вікно</translation>
    </message>
</context>
<context>
    <name>PowerDataPacket</name>
    <message>
        <source>NONE</source>
        <translation>НЕМАЄ</translation>
    </message>
</context>
<context>
    <name>PowerDisplay</name>
    <message>
        <source>NONE</source>
        <translation>НЕМАЄ</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Fan speed</source>
        <translation>Швидкість вентилятора</translation>
    </message>
    <message>
        <source>Main Output Voltage</source>
        <translation>Напруга основного виходу</translation>
    </message>
    <message>
        <source>Main Output Current</source>
        <translation>Струм основного виходу</translation>
    </message>
    <message>
        <source>Mains Voltage</source>
        <translation>Напруга мережі</translation>
    </message>
    <message>
        <source>Mains Frequency</source>
        <translation>Частота мережі</translation>
    </message>
    <message>
        <source>Max. Permitted Power</source>
        <translation>Макс. допустима потужність</translation>
    </message>
    <message>
        <source>Max. Permitted Current</source>
        <translation>Макс. допустимий струм</translation>
    </message>
    <message>
        <source>Total Current Consumption</source>
        <translation>Загальний споживаний струм</translation>
    </message>
    <message>
        <source>Total Power Consumption</source>
        <translation>Загальна споживана потужність</translation>
    </message>
    <message>
        <source>Temperature inside</source>
        <translation>Температура всередині</translation>
    </message>
    <message>
        <source>Temperature outside</source>
        <translation>Температура назовні</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>USB Output Voltage</source>
        <translation>Вихідна напруга USB</translation>
    </message>
    <message>
        <source>USB1 Output Voltage</source>
        <translation>Вихідна напруга USB1</translation>
    </message>
    <message>
        <source>USB Output Current</source>
        <translation>Вихідний струм USB</translation>
    </message>
    <message>
        <source>USB1 Output Current</source>
        <translation>Вихідний струм USB1</translation>
    </message>
    <message>
        <source>USB2 Output Voltage</source>
        <translation>Вихідна напруга USB2</translation>
    </message>
    <message>
        <source>USB2 Output Current</source>
        <translation>Вихідний струм USB2</translation>
    </message>
    <message>
        <source>USB3 Output Voltage</source>
        <translation>Вихідна напруга USB3</translation>
    </message>
    <message>
        <source>USB3 Output Current</source>
        <translation>Вихідний струм USB3</translation>
    </message>
    <message>
        <source>USB4 Output Voltage</source>
        <translation>Вихідна напруга USB4</translation>
    </message>
    <message>
        <source>USB4 Output Current</source>
        <translation>Вихідний струм USB4</translation>
    </message>
</context>
<context>
    <name>PowerGetPacket</name>
    <message>
        <source>&quot;%1&quot; is missing.</source>
        <translation>Немає «%1».</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be %2.</source>
        <translation>«%1» має бути: %2.</translation>
    </message>
    <message>
        <source>binary digits no higher than %1</source>
        <translation>двійкові цифри не вище за %1</translation>
    </message>
    <message>
        <source>a whole number from %1 to %2</source>
        <translation>ціле число від %1 до %2</translation>
    </message>
    <message>
        <source>a list of three whole numbers from 0 to %1</source>
        <translation>список із трьох цілих чисел від 0 до %1</translation>
    </message>
    <message>
        <source>It is too large for a settings file.</source>
        <translation>Він завеликий для файлу налаштувань.</translation>
    </message>
    <message>
        <source>It is not JSON: %1 at byte %2.</source>
        <translation>Це не JSON: %1 у байті %2.</translation>
    </message>
    <message>
        <source>It holds no settings object.</source>
        <translation>У ньому немає об’єкта налаштувань.</translation>
    </message>
</context>
<context>
    <name>PowerPanel</name>
    <message>
        <source>Power</source>
        <translation>Живлення</translation>
    </message>
    <message>
        <source>Toggle input power</source>
        <translation>Увімкнути чи вимкнути живлення</translation>
    </message>
    <message>
        <source>Apply filtering</source>
        <translation>Фільтрувати</translation>
    </message>
    <message>
        <source>Temperature scale</source>
        <translation>Шкала температури</translation>
    </message>
    <message>
        <source>Fahrenheit </source>
        <translation>Фаренгейт </translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Частота вибірки</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Власна</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Канали</translation>
    </message>
    <message>
        <source>no more than 5 channels simultaneously </source>
        <translation>не більше 5 каналів одночасно </translation>
    </message>
    <message>
        <source>Start measurements</source>
        <translation>Почати вимірювання</translation>
    </message>
    <message>
        <source>Stop measurements</source>
        <translation>Зупинити вимірювання</translation>
    </message>
    <message>
        <source>Start measurements: switch the output on with Power first</source>
        <translation>Почати вимірювання: спершу увімкніть вихід кнопкою живлення</translation>
    </message>
    <message>
        <source>Start measurements: connect a Kelvane Power unit by USB first</source>
        <translation>Почати вимірювання: спершу під’єднайте блок Kelvane Power через USB</translation>
    </message>
    <message>
        <source>Time: %1s</source>
        <translation>Час: %1s</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Can&apos;t launch</source>
        <translation>Не вдається запустити</translation>
    </message>
    <message>
        <source>Another instance of the Ampora already running. Terminate it please.</source>
        <translation>Інший примірник Ampora вже запущено. Будь ласка, завершіть його.</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>kHz</source>
        <translation>kHz</translation>
    </message>
</context>
<context>
    <name>RecordCommand</name>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 не приймає значення</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>невідомий параметр «%1»</translation>
    </message>
    <message>
        <source>record takes no recording, not &quot;%1&quot;</source>
        <translation>record не приймає запис як аргумент: «%1»</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 потребує значення</translation>
    </message>
    <message>
        <source>%1 needs a file name</source>
        <translation>%1 потребує імені файлу</translation>
    </message>
    <message>
        <source>--rate needs a whole number of samples per second from 1 to %1, not &quot;%2&quot;</source>
        <translation>--rate потребує цілого числа вибірок за секунду від 1 до %1, а не «%2»</translation>
    </message>
    <message>
        <source>a recording cannot keep %1 Hz exactly; the nearest rate it can keep is %2 Hz</source>
        <translation>запис не може точно витримати %1 Hz; найближча можлива частота — %2 Hz</translation>
    </message>
    <message>
        <source>--channels needs one to %1 channels, separated by commas</source>
        <translation>--channels потребує від одного до %1 каналів через кому</translation>
    </message>
    <message>
        <source>--duration needs seconds or H:MM:SS above zero, not &quot;%1&quot;</source>
        <translation>--duration потребує секунд або Г:ХХ:СС, більших за нуль, а не «%1»</translation>
    </message>
    <message>
        <source>%1: the folder cannot be made</source>
        <translation>%1: не вдається створити теку</translation>
    </message>
    <message>
        <source>%1: the file exists; choose another name</source>
        <translation>%1: файл уже існує; виберіть інше ім’я</translation>
    </message>
    <message>
        <source>%1: its folder does not exist or cannot be written</source>
        <translation>%1: його теки не існує або в неї не можна записувати</translation>
    </message>
    <message>
        <source>the unit %1 cannot be opened: %2</source>
        <translation>не вдається відкрити блок %1: %2</translation>
    </message>
    <message>
        <source>the unit %1 is in its bootloader</source>
        <translation>блок %1 у режимі завантажувача</translation>
    </message>
    <message>
        <source>no unit is attached</source>
        <translation>жодного блока не під’єднано</translation>
    </message>
    <message>
        <source>no unit %1 is attached</source>
        <translation>блок %1 не під’єднано</translation>
    </message>
    <message>
        <source>this unit has no channel &quot;%1&quot;; it has %2</source>
        <translation>у цього блока немає каналу «%1»; є такі: %2</translation>
    </message>
    <message>
        <source>channel %1 is named twice</source>
        <translation>канал %1 указано двічі</translation>
    </message>
    <message>
        <source>the window holds the unit %1: record there (its D-Bus interface starts runs too), or close the window first</source>
        <translation>вікно утримує блок %1: записуйте там (його інтерфейс D-Bus теж запускає запис) або спершу закрийте вікно</translation>
    </message>
    <message>
        <source>%1: less than %2 MB are free there</source>
        <translation>%1: там вільно менше ніж %2 MB</translation>
    </message>
    <message>
        <source>cannot catch the signals that end a run: %1</source>
        <translation>не вдається перехоплювати сигнали, що завершують запис: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>warning: %1 cannot be locked; a window started now may offer it as a recording to recover</source>
        <translation>попередження: не вдається заблокувати %1; вікно, запущене зараз, може запропонувати його як запис для відновлення</translation>
    </message>
    <message>
        <source>the unit sent no samples</source>
        <translation>блок не надіслав жодної вибірки</translation>
    </message>
    <message>
        <source>the unit refused the run: %1</source>
        <translation>блок відмовився почати запис: %1</translation>
    </message>
    <message>
        <source>Recording %1: %2 records, %3 samples lost, %4 free</source>
        <translation>Запис %1: записів %2, втрачено вибірок %3, вільно %4</translation>
    </message>
    <message>
        <source>the run ended before the unit sent a sample; nothing was recorded</source>
        <translation>запис завершився раніше, ніж блок надіслав вибірку; нічого не записано</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2); the recording stays in %3, where the window offers it to recover</source>
        <translation>не вдається записати %1 (%2); запис лишається в %3, де вікно пропонує його відновити</translation>
    </message>
    <message>
        <source>1 sample lost</source>
        <translation>1 вибірку втрачено</translation>
    </message>
    <message numerus="yes">
        <source>%n samples lost</source>
        <translation>
            <numerusform>%n вибірку втрачено</numerusform>
            <numerusform>%n вибірки втрачено</numerusform>
            <numerusform>%n вибірок втрачено</numerusform>
        </translation>
    </message>
    <message>
        <source>Recorded %1 s, %2 records, %3: %4
</source>
        <translation>Записано %1 s, записів %2, %3: %4
</translation>
    </message>
    <message>
        <source>the unit ended the run by itself; everything it sent is kept</source>
        <translation>блок сам завершив запис; усе, що він надіслав, збережено</translation>
    </message>
    <message>
        <source>the unit went away; everything it sent is kept</source>
        <translation>блок зник; усе, що він надіслав, збережено</translation>
    </message>
    <message>
        <source>the run was stopped: less than %1 MB are free on the disk that holds it</source>
        <translation>запис зупинено: на диску з ним вільно менше ніж %1 MB</translation>
    </message>
    <message>
        <source>the run was stopped: its file could not be written (%1)</source>
        <translation>запис зупинено: не вдалося записати його файл (%1)</translation>
    </message>
    <message>
        <source>not every record reached the file (%1)</source>
        <translation>не всі записи потрапили у файл (%1)</translation>
    </message>
    <message>
        <source>condition %1 met at %2 s (value %3)</source>
        <translation>умову %1 виконано на %2 s (значення %3)</translation>
    </message>
    <message>
        <source>Stopped by the condition %1
</source>
        <translation>Зупинено умовою %1
</translation>
    </message>
</context>
<context>
    <name>RecordReader</name>
    <message>
        <source>Not a regular file</source>
        <translation>Це не звичайний файл</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Не вдалося прочитати файл</translation>
    </message>
    <message>
        <source>The file is corrupted or in the wrong format</source>
        <translation>Файл пошкоджено або він має неправильний формат</translation>
    </message>
    <message>
        <source>Wrong file version</source>
        <translation>Неправильна версія файлу</translation>
    </message>
    <message>
        <source>The file became shorter while it was read</source>
        <translation>Файл став коротшим під час читання</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Скасовано</translation>
    </message>
</context>
<context>
    <name>Recording</name>
    <message>
        <source>no channels or no rate chosen</source>
        <translation>не вибрано канали або частоту</translation>
    </message>
    <message>
        <source>The recording&apos;s file %1 was deleted during the run; it was made again with every record, and the run goes on.</source>
        <translation>Файл запису %1 було видалено під час запису; його створено знову з усіма даними, запис триває.</translation>
    </message>
    <message>
        <source>The recording&apos;s file %1 was deleted during the run and could not be made again (%2); the run goes on into the deleted file: save it before you close it.</source>
        <translation>Файл запису %1 було видалено під час запису, і створити його знову не вдалося (%2); запис триває у видалений файл: збережіть запис, перш ніж закрити його.</translation>
    </message>
</context>
<context>
    <name>RecoveryDialog</name>
    <message>
        <source>Open</source>
        <translation>Відкрити</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Зберегти…</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Видалити…</translation>
    </message>
    <message>
        <source>Recover recordings</source>
        <translation>Відновлення записів</translation>
    </message>
    <message>
        <source>Quenlor Ampora ended before these recordings were saved. Open them to look at them, save them, or delete them. Recordings you leave here are offered again at the next start.</source>
        <translation>Quenlor Ampora завершилася раніше, ніж ці записи було збережено. Відкрийте їх, щоб переглянути, збережіть або видаліть. Записи, які ви тут залишите, буде запропоновано знову під час наступного запуску.</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Початок</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Тривалість</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Канали</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Пізніше</translation>
    </message>
    <message>
        <source>nothing on disk</source>
        <translation>на диску нічого немає</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <source>%1 could not be saved: %2</source>
        <translation>Не вдалося зберегти %1: %2</translation>
    </message>
    <message>
        <source>Delete recordings</source>
        <translation>Видалити записи</translation>
    </message>
    <message>
        <source>%1 could not be deleted: %2</source>
        <translation>Не вдалося видалити %1: %2</translation>
    </message>
    <message>
        <source>Delete this recording for good? It cannot be brought back.</source>
        <translation>Видалити цей запис назавжди? Його не можна буде повернути.</translation>
    </message>
    <message numerus="yes">
        <source>Delete these %n recordings for good? They cannot be brought back.</source>
        <translation>
            <numerusform>Видалити ці %n запис назавжди? Їх не можна буде повернути.</numerusform>
            <numerusform>Видалити ці %n записи назавжди? Їх не можна буде повернути.</numerusform>
            <numerusform>Видалити ці %n записів назавжди? Їх не можна буде повернути.</numerusform>
        </translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>невідомо</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>The markers of %1 stay in %2: %3</source>
        <translation>Мітки %1 лишаються в %2: %3</translation>
    </message>
</context>
<context>
    <name>SpanStatistics</name>
    <message>
        <source>Span: %1 s – %2 s: no records</source>
        <translation>Проміжок: %1 s – %2 s: записів немає</translation>
    </message>
    <message>
        <source>Span: %1 s – %2 s (%3 s, %4 records)</source>
        <translation>Проміжок: %1 s – %2 s (%3 s, записів: %4)</translation>
    </message>
    <message>
        <source>no values</source>
        <translation>значень немає</translation>
    </message>
    <message>
        <source>min %1 %5, max %2 %5, mean %3 %5, sd %4 %5</source>
        <translation>мін %1 %5, макс %2 %5, середнє %3 %5, ст. відх. %4 %5</translation>
    </message>
    <message>
        <source>, charge %1 Ah</source>
        <translation>, заряд %1 Ah</translation>
    </message>
    <message>
        <source>%1 output: energy %2 Wh, mean power %3 W</source>
        <translation>Вихід %1: енергія %2 Wh, середня потужність %3 W</translation>
    </message>
</context>
<context>
    <name>StatisticsPanel</name>
    <message>
        <source>Copy</source>
        <translation>Копіювати</translation>
    </message>
    <message>
        <source>Copy the statistics as text</source>
        <translation>Скопіювати статистику як текст</translation>
    </message>
    <message>
        <source>Summarising the recording…</source>
        <translation>Підсумовування запису…</translation>
    </message>
    <message>
        <source>Selection from cursor A to cursor B</source>
        <translation>Виділення від курсора A до курсора B</translation>
    </message>
    <message>
        <source>Whole recording</source>
        <translation>Увесь запис</translation>
    </message>
</context>
<context>
    <name>SwapFile</name>
    <message>
        <source>Wrong file version</source>
        <translation>Неправильна версія файлу</translation>
    </message>
    <message>
        <source>The file is corrupted or in the wrong format</source>
        <translation>Файл пошкоджено або він має неправильний формат</translation>
    </message>
    <message>
        <source>Can&apos;t create output file</source>
        <translation>Не вдається створити вихідний файл</translation>
    </message>
    <message>
        <source>Can&apos;t save file</source>
        <translation>Не вдається зберегти файл</translation>
    </message>
    <message>
        <source>Can&apos;t remove file</source>
        <translation>Не вдається видалити файл</translation>
    </message>
    <message>
        <source>Failed to write to file</source>
        <translation>Не вдалося записати у файл</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Не вдалося прочитати файл</translation>
    </message>
    <message>
        <source>Wrong read length</source>
        <translation>Неправильна довжина читання</translation>
    </message>
    <message>
        <source>File mapping error</source>
        <translation>Помилка відображення файлу в пам’ять</translation>
    </message>
    <message>
        <source>Internal file error</source>
        <translation>Внутрішня помилка файлу</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Скасовано</translation>
    </message>
    <message>
        <source>the header did not read back</source>
        <translation>заголовок не вдалося прочитати назад</translation>
    </message>
</context>
<context>
    <name>UnitCommands</name>
    <message>
        <source>unsupported unit</source>
        <translation>непідтримуваний блок</translation>
    </message>
    <message>
        <source>%1 %2: output %3</source>
        <translation>%1 %2: вихід %3</translation>
    </message>
    <message>
        <source>on</source>
        <translation>увімкнено</translation>
    </message>
    <message>
        <source>off</source>
        <translation>вимкнено</translation>
    </message>
    <message>
        <source>, %1V %2A; mains %3V %4Hz; inside %5°C, outside %6°C</source>
        <translation>, %1V %2A; мережа %3V %4Hz; всередині %5°C, назовні %6°C</translation>
    </message>
    <message>
        <source>; recording</source>
        <translation>; триває запис</translation>
    </message>
    <message>
        <source> (from the window)</source>
        <translation> (з вікна)</translation>
    </message>
    <message>
        <source>can be opened</source>
        <translation>можна відкрити</translation>
    </message>
    <message>
        <source>cannot be opened: %1</source>
        <translation>не вдається відкрити: %1</translation>
    </message>
    <message>
        <source>%1 in its bootloader</source>
        <translation>%1 у режимі завантажувача</translation>
    </message>
    <message>
        <source>ampora: no unit is attached
</source>
        <translation>ampora: жодного блока не під’єднано
</translation>
    </message>
    <message>
        <source>the unit %1 cannot be opened: %2</source>
        <translation>не вдається відкрити блок %1: %2</translation>
    </message>
    <message>
        <source>no unit is attached</source>
        <translation>жодного блока не під’єднано</translation>
    </message>
    <message>
        <source>the unit did not answer</source>
        <translation>блок не відповів</translation>
    </message>
    <message>
        <source>the unit went away</source>
        <translation>блок зник</translation>
    </message>
    <message>
        <source>USB1 %1, %2</source>
        <translation>USB1 %1, %2</translation>
    </message>
    <message>
        <source>; USB2 %1, %2; USB3 %3, %4; USB4 %5, %6</source>
        <translation>; USB2 %1, %2; USB3 %3, %4; USB4 %5, %6</translation>
    </message>
    <message>
        <source>%1 %2: output %3, %4 %5; total %6 %7; mains %8 %9; inside %10, outside %11; fan %12; %13</source>
        <translation>%1 %2: вихід %3, %4 %5; загалом %6 %7; мережа %8 %9; всередині %10, назовні %11; вентилятор %12; %13</translation>
    </message>
    <message>
        <source>the window did not answer: %1</source>
        <translation>вікно не відповіло: %1</translation>
    </message>
    <message>
        <source>the window did not switch the output: %1</source>
        <translation>вікно не перемкнуло вихід: %1</translation>
    </message>
    <message>
        <source>Output %1 (through the window)
</source>
        <translation>Вихід %1 (через вікно)
</translation>
    </message>
    <message>
        <source>the unit did not switch its output %1</source>
        <translation>вихід блока не %1</translation>
    </message>
    <message>
        <source>Output %1
</source>
        <translation>Вихід %1
</translation>
    </message>
    <message>
        <source>no window runs to mark its recording</source>
        <translation>немає запущеного вікна, запис якого можна позначити</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Update Firmware</source>
        <translation>Оновлення мікропрограми</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Downloading, please wait...</source>
        <translation>Завантаження, зачекайте…</translation>
    </message>
    <message>
        <source>data logger</source>
        <translation>реєстратор даних</translation>
    </message>
    <message>
        <source>Firmware file has wrong format</source>
        <translation>Файл мікропрограми має неправильний формат</translation>
    </message>
    <message>
        <source>Firmware file holds no image after its header.</source>
        <translation>У файлі мікропрограми після заголовка немає образу.</translation>
    </message>
    <message>
        <source>Firmware file is larger than the unit can hold.</source>
        <translation>Файл мікропрограми більший, ніж уміщує блок.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Попередження</translation>
    </message>
    <message>
        <source>Write the firmware file &quot;%1&quot; (version %2) to the %3?</source>
        <translation>Записати файл мікропрограми «%1» (версія %2) у %3?</translation>
    </message>
    <message>
        <source>Do not unplug the unit or close the program until the update has ended.</source>
        <translation>Не від’єднуйте блок і не закривайте програму, доки оновлення не завершиться.</translation>
    </message>
    <message>
        <source>Update cancelled. Nothing was sent to the unit.</source>
        <translation>Оновлення скасовано. Блоку нічого не надіслано.</translation>
    </message>
    <message>
        <source>Can&apos;t read firmware file</source>
        <translation>Не вдається прочитати файл мікропрограми</translation>
    </message>
    <message>
        <source>not stated</source>
        <translation>не вказано</translation>
    </message>
    <message>
        <source>Update failed: </source>
        <translation>Не вдалося оновити: </translation>
    </message>
    <message>
        <source>Can&apos;t read buffer</source>
        <translation>Не вдається прочитати буфер</translation>
    </message>
    <message>
        <source>Updating, please wait...</source>
        <translation>Оновлення, зачекайте…</translation>
    </message>
    <message>
        <source>Successfully updated</source>
        <translation>Успішно оновлено</translation>
    </message>
</context>
<context>
    <name>moveWithProgress</name>
    <message>
        <source>Saving %1</source>
        <translation>Збереження %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Скасувати</translation>
    </message>
</context>
</TS>
