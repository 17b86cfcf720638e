// The page's texts in the monitor's four languages.
"use strict";
window.PLANT_TEXTS = {
  zh: {
    locale: "zh-CN", language: "语言", title: "注塑模具监视 车间总览",
    Operational: "运行", Halted: "停止", Error: "故障", Preoperational: "准备中", Offline: "离线",
    alarm: "报警", noAlarm: "无报警", lastVerdict: "最近判定", noVerdict: "尚无判定",
    OK: "OK", NG: "NG", NotDecidable: "无法判定", today: "今日", undecided: "无法判定",
    stale: "最后消息 {time}", noPicture: "无NG图片", picture: "{id} 最近的NG图片",
    cameras: "相机在线 {online}/{total}", boardOffline: "IO板离线", version: "版本 {v}",
    connectionLost: "与服务器的连接中断，正在重连…",
    brokerLost: "服务器与MQTT代理的连接中断，显示的可能不是最新状态", empty: "尚未收到任何机器的消息",
    results: "{id}：最近50个结果", close: "关闭", time: "时间", cycle: "周期",
    detection: "检测", side: "侧", verdict: "判定", cameraVerdicts: "相机", duration: "用时",
    left: "左", right: "右", ms: "{n} ms", open: "打开最近50个结果"
  },
  en: {
    locale: "en-GB", language: "Language", title: "Mould Monitor plant page",
    Operational: "Operational", Halted: "Halted", Error: "Error",
    Preoperational: "Starting", Offline: "Offline",
    alarm: "Alarm", noAlarm: "No alarm", lastVerdict: "Last verdict", noVerdict: "No verdict yet",
    OK: "OK", NG: "NG", NotDecidable: "Not decidable", today: "Today", undecided: "not decidable",
    stale: "Nothing heard since {time}", noPicture: "No NG picture", picture: "Last NG picture of {id}",
    cameras: "Cameras online {online}/{total}", boardOffline: "IO board offline",
    version: "Version {v}", connectionLost: "Connection to the server lost, reconnecting…",
    brokerLost: "The server has lost the MQTT broker: what is shown may be out of date",
    empty: "No machine heard yet", results: "{id}: last 50 results", close: "Close",
    time: "Time", cycle: "Cycle", detection: "Detection", side: "Side", verdict: "Verdict",
    cameraVerdicts: "Cameras", duration: "Duration", left: "left", right: "right",
    ms: "{n} ms", open: "Open the last 50 results"
  },
  tw: {
    locale: "zh-TW", language: "語言", title: "射出模具監視 車間總覽",
    Operational: "運行", Halted: "停止", Error: "故障", Preoperational: "準備中", Offline: "離線",
    alarm: "警報", noAlarm: "無警報", lastVerdict: "最近判定", noVerdict: "尚無判定",
    OK: "OK", NG: "NG", NotDecidable: "無法判定", today: "今日", undecided: "無法判定",
    stale: "最後訊息 {time}", noPicture: "無NG圖片", picture: "{id} 最近的NG圖片",
    cameras: "相機在線 {online}/{total}", boardOffline: "IO板離線", version: "版本 {v}",
    connectionLost: "與伺服器的連線中斷，正在重連…",
    brokerLost: "伺服器與MQTT代理的連線中斷，顯示的可能不是最新狀態", empty: "尚未收到任何機器的訊息",
    results: "{id}：最近50個結果", close: "關閉", time: "時間", cycle: "週期",
    detection: "檢測", side: "側", verdict: "判定", cameraVerdicts: "相機", duration: "用時",
    left: "左", right: "右", ms: "{n} ms", open: "開啟最近50個結果"
  },
  ja: {
    locale: "ja-JP", language: "言語", title: "金型モニター 工場一覧",
    Operational: "稼働中", Halted: "停止中", Error: "エラー", Preoperational: "準備中",
    Offline: "オフライン",
    alarm: "アラーム", noAlarm: "アラームなし", lastVerdict: "最新の判定", noVerdict: "判定なし",
    OK: "OK", NG: "NG", NotDecidable: "判定不可", today: "本日", undecided: "判定不可",
    stale: "最終受信 {time}", noPicture: "NG画像なし", picture: "{id} の最新NG画像",
    cameras: "カメラ接続 {online}/{total}", boardOffline: "IOボード未接続",
    version: "バージョン {v}", connectionLost: "サーバーとの接続が切れました。再接続中…",
    brokerLost: "サーバーとMQTTブローカーの接続が切れています。表示が最新でない可能性があります",
    empty: "まだどの機械からも受信していません", results: "{id}：最新50件の結果",
    close: "閉じる", time: "時刻", cycle: "サイクル", detection: "検出", side: "側",
    verdict: "判定", cameraVerdicts: "カメラ", duration: "所要時間", left: "左", right: "右",
    ms: "{n} ms", open: "最新50件の結果を開く"
  }
};
