#!/usr/bin/env python3
"""Makes the voice lines: the spoken files, their subtitles and the voice packs.

    python3 tools/make_voices.py [content folder]

One table below (LINES) holds every line: its file name, speaker, cue
(LineType), location, reply and the text in each offered language. From it
this script writes
  Tarrow/Audio/VO/<file>.wav          the English lines, which ship with the game
                                      (the voice controller asks for this folder)
  Tarrow/Script/VO.txt                the subtitle table, every line in every language
  Tarrow/VoicePacks/LocalizedVO-<iso>.zip
                                      one pack per other language; its entries are
                                      Content/Tarrow/Audio/VO/Localized/<file>.wav (the
                                      pack is unpacked where it lands, so its Content
                                      folder is the one searched before the bundle,
                                      and the sound manager maps the language's
                                      voice folder to "Localized")
  Tarrow/VoicePacks/catalog.json      the packs as the asset service lists them
and tools/make_seed_database.py reads voice_info_rows() for the seed's
VoiceInfo rows (a block it writes into the seed's SQL source), so file names,
cues and locations have one source. After changing the table run both, then
the font tool (make_game_fonts) when a text brings new letters.

The voices are synthesised: espeak-ng speaks the text (Japanese from a kana
reading, Chinese from pinyin, since the packaged dictionaries read little
else), and sox raises pitch and formants and adds a little room so that each
speaker sounds like a small character. The controller asks for ".wav"
names, and the game's decoder knows a sound by its first bytes, not its name,
so the files hold mono Vorbis at 16 kHz and the lowest quality: a few
kilobytes a line instead of tens. espeak-ng and sox (with -R) give
the same bytes on every run, and the zips carry fixed timestamps and sorted
entries, so a rerun changes no file unless a text or a setting did. A pack's
catalogue version stays as it is while its bytes stay the same and goes up by
one when they change.

Needs the Debian packages espeak-ng and sox.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import zipfile

# (VO.txt column, pack ISO code (None: ships with the game), espeak-ng voice,
#  which reading is spoken: "text", "kana" or "pinyin")
LANGUAGES = [
    ("English", None, "en-us", "text"),
    ("French", "fr", "fr-fr", "text"),
    ("German", "de", "de", "text"),
    ("Spanish", "es", "es-419", "text"),
    ("CastilianSpanish", "es-sp", "es", "text"),
    ("Italian", "it", "it", "text"),
    ("Dutch", "nl", "nl", "text"),
    ("Japanese", "ja", "ja", "kana"),
    ("ChineseSimple", "zh-Hans", "cmn-latn-pinyin", "pinyin"),
    ("ChineseTraditional", "zh-Hant", "cmn-latn-pinyin", "pinyin"),
    ("Russian", "ru", "ru", "text"),
    ("Korean", "ko", "ko", "text"),
    ("BrazilianPortuguese", "pt", "pt-br", "text"),
]

# Speaker (the table's Character) -> subtitle name, espeak-ng variant, pitch
# (0-99) and speed (words a minute), then the sox pitch shift in cents and the
# room. Each is pitched up so that all three sound small; the major lowest,
# Vexmundt highest and a little wobbly.
SPEAKERS = {
    "Rolf": ("Rolf", "m3", 55, 165, 450, ["reverb", "12", "50", "30"]),
    "Brassard": ("Major Brassard", "m1", 30, 150, 300, ["reverb", "18", "50", "45"]),
    "Vex": ("Vexmundt", "m7", 70, 150, 600, ["tremolo", "6", "25", "reverb", "10", "50", "25"]),
}

RATE = 16000
QUALITY = -1  # the lowest Vorbis quality: a small character's voice needs no more
TAIL_SECONDS = 0.15  # room for the reverb to ring out

# One row per line. Keys: file, who (speaker), cue (LineType), at (Location;
# None = any), next (the reply's file), delay (NextLineDelay), reply (IsReply),
# pack (AppearFromPack), text (the columns of LANGUAGES in order), kana and
# pinyin (the spoken readings for Japanese and Chinese).
LINES = [
    # --- level start ---------------------------------------------------------------
    dict(file="vo_intro_01", who="Rolf", cue="LevelIntro",
         text=["Let's get the water moving!", "Faisons couler l'eau !", "Bringen wir das Wasser in Fluss!",
               "¡Hagamos correr el agua!", "¡Hagamos correr el agua!", "Facciamo scorrere l'acqua!",
               "Laten we het water laten stromen!", "さあ、水を流そう！", "让水流起来吧！", "讓水流起來吧！",
               "Пусть вода побежит!", "물을 흘려 보내자!", "Vamos fazer a água correr!"],
         kana="さあ、みずをながそう！", pinyin="rang4 shui3 liu2 qi3 lai2 ba5!"),
    dict(file="vo_intro_02", who="Brassard", cue="LevelIntro",
         text=["Dig a clean channel, recruit!", "Creuse un canal bien net, recrue !",
               "Grab einen sauberen Kanal, Rekrut!", "¡Cava un canal limpio, recluta!",
               "¡Cava un canal limpio, recluta!", "Scava un canale pulito, recluta!",
               "Graaf een nette geul, rekruut!", "きれいな水路をほれ、新入り！", "挖一条干净的水道，新兵！",
               "挖一條乾淨的水道，新兵！", "Рой ровный канал, новобранец!", "깔끔한 물길을 파라, 신병!",
               "Cave um canal bem limpo, recruta!"],
         kana="きれいなすいろをほれ、しんいり！", pinyin="wa1 yi4 tiao2 gan1 jing4 de5 shui3 dao4, xin1 bing1!"),
    dict(file="vo_intro_03", who="Vex", cue="LevelIntro", next="vo_intro_03_reply", delay=0.3,
         text=["Go on, little digger. I'm watching.", "Vas-y, petit creuseur. Je te regarde.",
               "Nur zu, kleiner Gräber. Ich sehe zu.", "Adelante, pequeño excavador. Te estoy mirando.",
               "Venga, pequeño excavador. Te estoy mirando.", "Avanti, piccolo scavatore. Ti sto guardando.",
               "Ga je gang, kleine graver. Ik kijk mee.", "さあ、ちびの穴ほりくん。見ているぞ。",
               "来吧，小挖掘工。我在看着呢。", "來吧，小挖掘工。我在看著呢。",
               "Давай, маленький землекоп. Я слежу.", "어디 해 봐, 꼬마 땅꾼. 지켜보고 있다.",
               "Vai lá, pequeno escavador. Estou de olho."],
         kana="さあ、ちびのあなほりくん。みているぞ。", pinyin="lai2 ba5, xiao3 wa1 jue2 gong1. wo3 zai4 kan4 zhe5 ne5."),
    dict(file="vo_intro_03_reply", who="Rolf", cue="LevelIntro", reply=1,
         text=["Don't listen to him. You've got this!", "Ne l'écoute pas. Tu vas y arriver !",
               "Hör nicht auf ihn. Du schaffst das!", "No le hagas caso. ¡Tú puedes!",
               "No le hagas caso. ¡Tú puedes!", "Non dargli retta. Ce la fai!",
               "Luister niet naar hem. Jij kunt dit!", "気にしないで。きみならできるよ！", "别理他。你能行！",
               "別理他。你能行！", "Не слушай его. У тебя получится!", "신경 쓰지 마. 넌 할 수 있어!",
               "Não ligue para ele. Você consegue!"],
         kana="きにしないで。きみならできるよ！", pinyin="bie2 li3 ta1. ni3 neng2 xing2!"),
    dict(file="vo_intro_pack", who="Rolf", cue="LevelIntro", at="intro_pack",
         text=["A new stretch of tunnels. Stay close!", "De nouveaux tunnels. Reste près de moi !",
               "Neue Tunnel. Bleib dicht bei mir!", "Túneles nuevos. ¡No te alejes!",
               "Túneles nuevos. ¡No te alejes!", "Nuove gallerie. Stammi vicino!",
               "Nieuwe tunnels. Blijf dicht bij me!", "新しいトンネルだ。はなれないでね！", "新的隧道。跟紧我！",
               "新的隧道。跟緊我！", "Новые туннели. Держись рядом!", "새로운 터널이야. 가까이 붙어 있어!",
               "Túneis novos. Fique por perto!"],
         kana="あたらしいトンネルだ。はなれないでね！", pinyin="xin1 de5 sui4 dao4. gen1 jin3 wo3!"),
    dict(file="vo_intro_pack_0", who="Rolf", cue="LevelIntro", at="intro_pack_0",
         text=["Drag through the dirt. The water will follow.", "Glisse le doigt dans la terre. L'eau suivra.",
               "Zieh durch die Erde. Das Wasser folgt dir.", "Arrastra por la tierra. El agua te seguirá.",
               "Arrastra por la tierra. El agua te seguirá.", "Trascina nella terra. L'acqua ti seguirà.",
               "Sleep door de aarde. Het water volgt vanzelf.", "土をなぞってほろう。水がついてくるよ。",
               "在泥土里划一划。水会跟上来的。", "在泥土裡劃一劃。水會跟上來的。",
               "Веди пальцем по земле. Вода пойдёт следом.", "흙을 따라 그어 봐. 물이 따라올 거야.",
               "Arraste pela terra. A água vai atrás."],
         kana="つちをなぞってほろう。みずがついてくるよ。",
         pinyin="zai4 ni2 tu3 li3 hua2 yi4 hua2. shui3 hui4 gen1 shang4 lai2 de5."),
    dict(file="vo_intro_pack_1", who="Rolf", cue="LevelIntro", at="intro_pack_1", pack=1,
         text=["The Echo Caverns. Mind the dark!", "Les grottes de l'écho. Attention au noir !",
               "Die Echohöhlen. Vorsicht im Dunkeln!", "Las cavernas del eco. ¡Cuidado con la oscuridad!",
               "Las cavernas del eco. ¡Cuidado con la oscuridad!", "Le grotte dell'eco. Attento al buio!",
               "De echogrotten. Pas op in het donker!", "こだまの洞窟だ。暗いから気をつけて！",
               "回音洞窟到了。小心黑暗！", "回音洞窟到了。小心黑暗！", "Пещеры эха. Осторожно, темно!",
               "메아리 동굴이야. 어두우니 조심해!", "As cavernas do eco. Cuidado com o escuro!"],
         kana="こだまのどうくつだ。くらいからきをつけて！", pinyin="hui2 yin1 dong4 ku1 dao4 le5. xiao3 xin1 hei1 an4!"),
    dict(file="vo_intro_pack_2", who="Rolf", cue="LevelIntro", at="intro_pack_2", pack=2,
         text=["The Mirror Pools. Everything runs the other way!",
               "Les bassins miroirs. Ici, tout coule à l'envers !",
               "Die Spiegelbecken. Hier fließt alles andersherum!",
               "Los estanques espejo. ¡Aquí todo corre al revés!",
               "Los estanques espejo. ¡Aquí todo corre al revés!",
               "Le pozze specchio. Qui tutto scorre al contrario!",
               "De spiegelvijvers. Hier stroomt alles andersom!", "鏡の池だ。ここでは何もかも逆に流れるよ！",
               "镜之池到了。这里一切都反着流！", "鏡之池到了。這裡一切都反著流！",
               "Зеркальные пруды. Здесь всё течёт наоборот!", "거울 연못이야. 여기선 모든 게 거꾸로 흘러!",
               "Os lagos espelhados. Aqui tudo corre ao contrário!"],
         kana="かがみのいけだ。ここではなにもかもぎゃくにながれるよ！",
         pinyin="jing4 zhi1 chi2 dao4 le5. zhe4 li3 yi2 qie4 dou1 fan3 zhe5 liu2!"),
    dict(file="vo_intro_bonus_01", who="Rolf", cue="LevelIntro_Bonus",
         text=["A bonus level! This one's just for fun.", "Un niveau bonus ! Celui-ci, c'est pour le plaisir.",
               "Ein Bonuslevel! Das hier ist nur zum Spaß.", "¡Un nivel extra! Este es solo por diversión.",
               "¡Un nivel extra! Este es solo por diversión.", "Un livello bonus! Questo è solo per divertirsi.",
               "Een bonuslevel! Deze is gewoon voor de lol.", "ボーナスステージだ！気軽に楽しもう。",
               "奖励关卡！这一关纯属好玩。", "獎勵關卡！這一關純屬好玩。",
               "Бонусный уровень! Этот просто для удовольствия.", "보너스 스테이지야! 이건 그냥 재미로 하자.",
               "Uma fase bônus! Esta é só por diversão."],
         kana="ボーナスステージだ！きがるにたのしもう。",
         pinyin="jiang3 li4 guan1 qia3! zhe4 yi2 guan1 chun2 shu3 hao3 wan2."),
    # --- win ---------------------------------------------------------------------
    dict(file="vo_win_01", who="Rolf", cue="LevelWin",
         text=["Every drop made it. Well done!", "Chaque goutte est arrivée. Bravo !",
               "Jeder Tropfen ist angekommen. Gut gemacht!", "Llegaron todas las gotas. ¡Bien hecho!",
               "Han llegado todas las gotas. ¡Bien hecho!", "Ogni goccia è arrivata. Ben fatto!",
               "Elke druppel is aangekomen. Goed gedaan!", "一滴残らず届いたよ。よくやったね！",
               "每一滴都到了。干得好！", "每一滴都到了。幹得好！", "Дошла каждая капля. Молодец!",
               "한 방울도 빠짐없이 도착했어. 잘했어!", "Todas as gotas chegaram. Muito bem!"],
         kana="いってきのこらずとどいたよ。よくやったね！", pinyin="mei3 yi4 di1 dou1 dao4 le5. gan4 de5 hao3!"),
    dict(file="vo_win_02", who="Brassard", cue="LevelWin",
         text=["Splendid work. Carry on!", "Excellent travail. Continue comme ça !",
               "Hervorragende Arbeit. Weiter so!", "¡Espléndido trabajo! ¡Sigue así!",
               "¡Espléndido trabajo! ¡Sigue así!", "Ottimo lavoro. Avanti così!", "Prachtig werk. Ga zo door!",
               "見事だ。その調子で続けたまえ！", "干得漂亮。继续保持！", "幹得漂亮。繼續保持！",
               "Превосходно. Так держать!", "훌륭하다. 계속 그렇게 해!", "Trabalho esplêndido. Continue assim!"],
         kana="みごとだ。そのちょうしでつづけたまえ！", pinyin="gan4 de5 piao4 liang5. ji4 xu4 bao3 chi2!"),
    dict(file="vo_win_03", who="Rolf", cue="LevelWin", next="vo_win_03_reply", delay=0.4,
         text=["Right on target!", "Pile dans le mille !", "Genau ins Ziel!", "¡Justo en el blanco!",
               "¡Justo en el blanco!", "Centro perfetto!", "Precies raak!", "ど真ん中に命中！", "正中目标！",
               "正中目標！", "Точно в цель!", "정확히 명중!", "Bem no alvo!"],
         kana="どまんなかにめいちゅう！", pinyin="zheng4 zhong4 mu4 biao1!"),
    dict(file="vo_win_03_reply", who="Vex", cue="LevelWin", reply=1,
         text=["Hmph. Beginner's luck.", "Pff. La chance du débutant.", "Pah. Anfängerglück.",
               "Bah. Suerte de principiante.", "Bah. Suerte de principiante.", "Bah. Fortuna del principiante.",
               "Pff. Beginnersgeluk.", "ふん。まぐれだな。", "哼。新手运气罢了。", "哼。新手運氣罷了。",
               "Хм. Новичкам везёт.", "흥. 초심자의 행운이겠지.", "Hunf. Sorte de principiante."],
         kana="ふん。まぐれだな。", pinyin="heng1. xin1 shou3 yun4 qi5 ba4 le5."),
    dict(file="vo_win_bonus_01", who="Rolf", cue="LevelWin_Bonus",
         text=["What a splash!", "Quelle éclaboussure !", "Was für ein Platscher!", "¡Qué chapuzón!",
               "¡Menudo chapuzón!", "Che schizzo!", "Wat een plons!", "すごいしぶき！", "好大的水花！",
               "好大的水花！", "Вот это всплеск!", "엄청난 물보라야!", "Que respingo!"],
         kana="すごいしぶき！", pinyin="hao3 da4 de5 shui3 hua1!"),
    # --- loss, by reason where the game tells one ----------------------------------
    dict(file="vo_fail_01", who="Rolf", cue="LevelFail",
         text=["Not quite. Shall we try again?", "Pas tout à fait. On réessaie ?",
               "Nicht ganz. Versuchen wir es nochmal?", "Casi. ¿Lo intentamos otra vez?",
               "Casi. ¿Lo intentamos otra vez?", "Non proprio. Riproviamo?",
               "Net niet. Zullen we het nog eens proberen?", "おしい！もう一回やってみる？", "差一点。再试一次吧？",
               "差一點。再試一次吧？", "Почти. Попробуем ещё раз?", "아깝다. 다시 해 볼까?",
               "Quase. Vamos tentar de novo?"],
         kana="おしい！もういっかいやってみる？", pinyin="cha4 yi4 dian3. zai4 shi4 yi2 ci4 ba5?"),
    dict(file="vo_fail_02", who="Brassard", cue="LevelFail",
         text=["Regroup and try again, recruit.", "On se regroupe et on recommence, recrue.",
               "Sammeln und noch einmal, Rekrut.", "Reagrúpate y vuelve a intentarlo, recluta.",
               "Reagrúpate y vuelve a intentarlo, recluta.", "Riorganizzati e riprova, recluta.",
               "Hergroeperen en opnieuw, rekruut.", "立て直して、もう一度だ、新入り。", "重整旗鼓，再来一次，新兵。",
               "重整旗鼓，再來一次，新兵。", "Соберись и попробуй снова, новобранец.",
               "전열을 가다듬고 다시 해, 신병.", "Reagrupe e tente de novo, recruta."],
         kana="たてなおして、もういちどだ、しんいり。", pinyin="chong2 zheng3 qi2 gu3, zai4 lai2 yi2 ci4, xin1 bing1."),
    dict(file="vo_fail_hot_ooze", who="Rolf", cue="LevelFail", at="hot_ooze",
         text=["Ouch! The ooze boiled over.", "Aïe ! La vase a débordé en bouillant.",
               "Autsch! Der Schlamm ist übergekocht.", "¡Ay! El lodo hirvió y se desbordó.",
               "¡Ay! El lodo hirvió y se desbordó.", "Ahi! La melma è traboccata bollendo.",
               "Au! Het slijk kookte over.", "あちっ！どろがふきこぼれた。", "哎哟！泥浆烧开溢出来了。",
               "哎喲！泥漿燒開溢出來了。", "Ой! Жижа закипела и убежала.", "앗 뜨거! 진흙이 끓어 넘쳤어.",
               "Ai! A lama ferveu e transbordou."],
         kana="あちっ！どろがふきこぼれた。", pinyin="ai1 yo1! ni2 jiang1 shao1 kai1 yi4 chu1 lai2 le5."),
    dict(file="vo_fail_cold_ooze", who="Rolf", cue="LevelFail", at="cold_ooze",
         text=["Brr! The ooze froze solid.", "Brr ! La vase a gelé d'un bloc.", "Brr! Der Schlamm ist steif gefroren.",
               "¡Brr! El lodo se congeló.", "¡Brr! El lodo se ha congelado.", "Brr! La melma si è congelata.",
               "Brr! Het slijk is bevroren.", "ブルッ！どろがカチコチにこおった。", "好冷！泥浆冻得硬邦邦。",
               "好冷！泥漿凍得硬邦邦。", "Брр! Жижа замёрзла насмерть.", "으으! 진흙이 꽁꽁 얼었어.",
               "Brr! A lama congelou."],
         kana="ぶるっ！どろがかちこちにこおった。", pinyin="hao3 leng3! ni2 jiang1 dong4 de5 ying4 bang1 bang1."),
    dict(file="vo_fail_black_ooze", who="Vex", cue="LevelFail", at="black_ooze",
         text=["Ha! My black ooze got there first.", "Ha ! Ma vase noire est arrivée la première.",
               "Ha! Mein schwarzer Schlamm war zuerst da.", "¡Ja! Mi lodo negro llegó primero.",
               "¡Ja! Mi lodo negro ha llegado primero.", "Ah! La mia melma nera è arrivata prima.",
               "Ha! Mijn zwarte slijk was er eerst.", "ハッ！わたしの黒いどろが先に着いたぞ。",
               "哈！我的黑泥浆先到了。", "哈！我的黑泥漿先到了。", "Ха! Моя чёрная жижа пришла первой.",
               "하! 내 검은 진흙이 먼저 도착했지.", "Rá! Minha lama preta chegou primeiro."],
         kana="はっ！わたしのくろいどろがさきについたぞ。", pinyin="ha1! wo3 de5 hei1 ni2 jiang1 xian1 dao4 le5."),
    dict(file="vo_fail_out_of_water", who="Rolf", cue="LevelFail", at="out_of_water",
         text=["Oh no, we ran out of water.", "Oh non, on n'a plus d'eau.", "Oh nein, das Wasser ist alle.",
               "Ay no, nos quedamos sin agua.", "Vaya, nos hemos quedado sin agua.", "Oh no, abbiamo finito l'acqua.",
               "O nee, het water is op.", "ああ、水がなくなっちゃった。", "糟了，水用完了。", "糟了，水用完了。",
               "Ой, вода кончилась.", "이런, 물이 다 떨어졌어.", "Ah não, a água acabou."],
         kana="ああ、みずがなくなっちゃった。", pinyin="zao1 le5, shui3 yong4 wan2 le5."),
    dict(file="vo_fail_out_of_steam", who="Rolf", cue="LevelFail", at="out_of_steam",
         text=["The steam is all gone.", "Toute la vapeur est partie.", "Der ganze Dampf ist weg.",
               "Se acabó todo el vapor.", "Se ha acabado todo el vapor.", "Il vapore è finito.",
               "Alle stoom is op.", "蒸気がぜんぶ消えちゃった。", "蒸汽全没了。", "蒸汽全沒了。",
               "Весь пар вышел.", "증기가 다 날아갔어.", "O vapor acabou todo."],
         kana="じょうきがぜんぶきえちゃった。", pinyin="zheng1 qi4 quan2 mei2 le5."),
    dict(file="vo_fail_bonus_01", who="Rolf", cue="LevelFail_Bonus",
         text=["Oops! One more go?", "Oups ! On en refait une ?", "Hoppla! Noch eine Runde?",
               "¡Uy! ¿Otra vez?", "¡Uy! ¿Otra vez?", "Ops! Ancora una volta?", "Oeps! Nog een keer?",
               "おっと！もう一回？", "哎呀！再来一次？", "哎呀！再來一次？", "Ой! Ещё разок?",
               "이크! 한 번 더?", "Opa! Mais uma vez?"],
         kana="おっと！もういっかい？", pinyin="ai1 ya1! zai4 lai2 yi2 ci4?"),
    # --- idle ----------------------------------------------------------------------
    dict(file="vo_idle_01", who="Rolf", cue="IdleBark",
         text=["Hello? The water is waiting.", "Coucou ? L'eau attend.", "Hallo? Das Wasser wartet.",
               "¿Hola? El agua está esperando.", "¿Hola? El agua está esperando.", "Ehi? L'acqua aspetta.",
               "Hallo? Het water wacht.", "もしもし？水が待ってるよ。", "喂？水在等着呢。", "喂？水在等著呢。",
               "Эй? Вода ждёт.", "여보세요? 물이 기다리고 있어.", "Oi? A água está esperando."],
         kana="もしもし？みずがまってるよ。", pinyin="wei2? shui3 zai4 deng3 zhe5 ne5."),
    dict(file="vo_idle_02", who="Brassard", cue="IdleBark",
         text=["Eyes on the dirt, recruit!", "Les yeux sur la terre, recrue !", "Augen auf die Erde, Rekrut!",
               "¡Ojos en la tierra, recluta!", "¡Ojos en la tierra, recluta!", "Occhi sulla terra, recluta!",
               "Ogen op de aarde, rekruut!", "土から目をはなすな、新入り！", "盯着泥土，新兵！", "盯著泥土，新兵！",
               "Глаза на землю, новобранец!", "흙에서 눈 떼지 마, 신병!", "Olhos na terra, recruta!"],
         kana="つちからめをはなすな、しんいり！", pinyin="ding1 zhe5 ni2 tu3, xin1 bing1!"),
    dict(file="vo_idle_03", who="Vex", cue="IdleBark",
         text=["Taking a nap, are we?", "On fait la sieste ?", "Machen wir ein Nickerchen?",
               "¿Tomando una siesta?", "¿Echando la siesta?", "Ci facciamo un pisolino?", "Even een dutje?",
               "おや、昼寝かね？", "在打盹吗？", "在打盹嗎？", "Что, вздремнуть решил?", "낮잠이라도 자는 건가?",
               "Tirando uma soneca?"],
         kana="おや、ひるねかね？", pinyin="zai4 da3 dun3 ma5?"),
    dict(file="vo_idle_bonus_01", who="Rolf", cue="IdleBark_Bonus",
         text=["No hurry. It's a bonus level!", "Rien ne presse. C'est un niveau bonus !",
               "Keine Eile. Das ist ein Bonuslevel!", "Sin prisa. ¡Es un nivel extra!", "Sin prisa. ¡Es un nivel extra!",
               "Nessuna fretta. È un livello bonus!", "Geen haast. Het is een bonuslevel!",
               "あわてないで。ボーナスステージだよ！", "不着急。这是奖励关卡！", "不著急。這是獎勵關卡！",
               "Не спеши. Это бонусный уровень!", "서두를 것 없어. 보너스 스테이지야!",
               "Sem pressa. É uma fase bônus!"],
         kana="あわてないで。ボーナスステージだよ！", pinyin="bu4 zhao2 ji2. zhe4 shi4 jiang3 li4 guan1 qia3!"),
    # --- named events ----------------------------------------------------------------
    # The settings screen asks for this one when the voices are switched back on.
    dict(file="vo_voice_on", who="Rolf", cue="LevelEvent", at="got_goblin",
         text=["There you are! You can hear us again.", "Te revoilà ! Tu nous entends de nouveau.",
               "Da bist du ja! Du hörst uns wieder.", "¡Ahí estás! Ya nos oyes otra vez.",
               "¡Ahí estás! Ya nos oyes otra vez.", "Eccoti! Ora ci senti di nuovo.",
               "Daar ben je! Je hoort ons weer.", "おかえり！また声が聞こえるね。", "你回来了！又能听见我们了。",
               "你回來了！又能聽見我們了。", "Вот и ты! Теперь ты снова нас слышишь.",
               "왔구나! 이제 다시 우리 목소리가 들리지?", "Aí está você! Agora dá para nos ouvir de novo."],
         kana="おかえり！またこえがきこえるね。", pinyin="ni3 hui2 lai2 le5! you4 neng2 ting1 jian4 wo3 men5 le5."),
]

# The table's cue names in the order of the controller's cue types.
CUES = ["LevelIntro", "LevelWin", "LevelFail", "IdleBark", "LevelIntro_Bonus", "LevelWin_Bonus",
        "LevelFail_Bonus", "IdleBark_Bonus", "LevelEvent"]

VOICE_FOLDER = "Tarrow/Audio/VO"
PACK_FOLDER = "Tarrow/VoicePacks"
PACK_ENTRY_FOLDER = "Content/Tarrow/Audio/VO/Localized"
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def check_table():
    files = [line["file"] for line in LINES]
    if len(set(files)) != len(files):
        raise SystemExit("make_voices: a file name is used twice")
    for line in LINES:
        if line["who"] not in SPEAKERS or line["cue"] not in CUES:
            raise SystemExit("make_voices: %s: unknown speaker or cue" % line["file"])
        if len(line["text"]) != len(LANGUAGES):
            raise SystemExit("make_voices: %s: %d texts for %d languages" % (line["file"], len(line["text"]),
                                                                             len(LANGUAGES)))
        if line.get("next") and line["next"] not in files:
            raise SystemExit("make_voices: %s: no reply line %s" % (line["file"], line["next"]))
        for text in line["text"]:
            if "\t" in text or "\n" in text:
                raise SystemExit("make_voices: %s: a text holds a tab or a line break" % line["file"])


def voice_info_rows():
    """The seed's VoiceInfo rows: (ID, Filename, Character, LineType, Location,
    NextLine, IsReply, AppearFromPack, NextLineDelay), IDs from 1 in table order.
    A line without a reply has NULL NextLine (the column's default, -1, would
    name a reply)."""
    check_table()
    rows = []
    for number, line in enumerate(LINES, start=1):
        rows.append((number, line["file"], line["who"], line["cue"], line.get("at"), line.get("next"),
                     line.get("reply", 0), line.get("pack", 0), line.get("delay")))
    return rows


def spoken_text(line, column_index):
    reading = LANGUAGES[column_index][3]
    if reading == "kana":
        return line["kana"]
    if reading == "pinyin":
        return line["pinyin"]
    return line["text"][column_index]


def synthesise(line, column_index, scratch):
    """The line's WAV bytes in one language."""
    _, variant, pitch, speed, cents, room = SPEAKERS[line["who"]]
    espeak_voice = LANGUAGES[column_index][2]
    raw = os.path.join(scratch, "raw.wav")
    out = os.path.join(scratch, "out.ogg")
    subprocess.run(["espeak-ng", "-v", espeak_voice + "+" + variant, "-p", str(pitch), "-s", str(speed),
                    "-w", raw, spoken_text(line, column_index)], check=True)
    effects = ["highpass", "100", "pitch", str(cents)] + room + ["pad", "0", str(TAIL_SECONDS), "norm", "-1",
                                                                   "rate", str(RATE)]
    subprocess.run(["sox", "-R", "-V1", raw, "-c", "1", "-C", str(QUALITY), out] + effects, check=True)
    with open(out, "rb") as f:
        return f.read()


def write_file(path, data):
    """Writes `data` through a temporary file beside `path` and a rename."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".tmp-")
    with os.fdopen(handle, "wb") as f:
        f.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def subtitle_table():
    header = ["SOUND_FILE_REFERENCE", "character_name"] + [language[0] for language in LANGUAGES]
    rows = ["\t".join(header) + "\t"]
    for line in LINES:
        rows.append("\t".join([line["file"], SPEAKERS[line["who"]][0]] + line["text"]) + "\t")
    return ("\r\n".join(rows) + "\r\n").encode("utf-8")


def zip_bytes(entries):
    """A zip of (name, bytes) pairs, sorted, with fixed times and modes."""
    handle, temporary = tempfile.mkstemp(suffix=".zip")
    os.close(handle)
    try:
        with zipfile.ZipFile(temporary, "w") as archive:
            for name, data in sorted(entries):
                info = zipfile.ZipInfo(name, ZIP_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                info.create_system = 3
                archive.writestr(info, data, compresslevel=9)
        with open(temporary, "rb") as f:
            return f.read()
    finally:
        os.remove(temporary)


def previous_catalogue(path):
    """name -> (version, sha256) of the catalogue written last time."""
    try:
        with open(path, encoding="utf-8") as f:
            listed = json.load(f)["result"]["data"]
    except (OSError, ValueError, KeyError, TypeError):
        return {}
    known = {}
    for element in listed:
        if isinstance(element, dict) and "asset" in element:
            known[element["asset"]] = (str(element.get("assetVersion", "1")), element.get("sha256", ""))
    return known


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Content")
    check_table()
    catalogue_path = os.path.join(content, PACK_FOLDER, "catalog.json")
    earlier = previous_catalogue(catalogue_path)
    listed = []
    with tempfile.TemporaryDirectory() as scratch:
        for column_index, (column, iso, _, _) in enumerate(LANGUAGES):
            sounds = [(line["file"] + ".wav", synthesise(line, column_index, scratch)) for line in LINES]
            if iso is None:
                for name, data in sounds:
                    write_file(os.path.join(content, VOICE_FOLDER, name), data)
                print("wrote %d %s lines under %s" % (len(sounds), column, os.path.join(content, VOICE_FOLDER)))
                continue
            name = "LocalizedVO-" + iso
            pack = zip_bytes([(PACK_ENTRY_FOLDER + "/" + file, data) for file, data in sounds])
            digest = hashlib.sha256(pack).hexdigest()
            version, old_digest = earlier.get(name, ("0", ""))
            if old_digest != digest:
                version = str(int(version) + 1 if version.isdigit() else 1)
            write_file(os.path.join(content, PACK_FOLDER, name + ".zip"), pack)
            listed.append({
                "asset": name,
                "assetVersion": version,
                "assetQuality": "HQ",
                "assetType": "vo",
                "deviceModel": "any",
                "fileName": name + ".zip",
                "fileSize": len(pack),
                "fileSizeUncompressed": sum(len(data) for _, data in sounds),
                "language": iso,
                "screenSize": "any",
                "sha256": digest,
            })
            print("wrote %s (%d bytes, version %s)" % (name, len(pack), version))
    catalogue = json.dumps({"result": {"data": listed}}, indent=1, ensure_ascii=True) + "\n"
    write_file(catalogue_path, catalogue.encode("utf-8"))
    write_file(os.path.join(content, "Tarrow", "Script", "VO.txt"), subtitle_table())
    print("wrote", catalogue_path, "and Tarrow/Script/VO.txt")


if __name__ == "__main__":
    main()
