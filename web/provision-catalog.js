'use strict';
// The fixed catalog of the needs a provision plan chooses from: 78 needs of home care in
// blocks of one need area and one detailed goal, with the standard description of the
// service where one exists. Every plan made on screen starts from this list, in this order.
// Pure: no DOM, no storage, no clock.

/**
 * @typedef {object} CatalogItem
 * @property {string} id a letter and two digits
 * @property {number} no 1 to 78
 * @property {string} benefit always "방문요양"
 * @property {string} area the need area
 * @property {string} goal the block's detailed goal, may be empty
 * @property {string} need
 * @property {string} detail the standard description of the service, may be empty
 * @property {string} areaCode the block's code
 * @property {number} order sort key in tens
 */
const CareProvisionCatalog = (() => {
  const BENEFIT = '방문요양';
  const PHYSICAL = '신체활동지원';
  // [area code, area, goal, [[id, need], ...]]
  const BLOCKS = [
    ['A10', PHYSICAL, '청결상태유지를 통한 자존감 향상', [
      ['A01', '입을 옷 준비하기'], ['A02', '옷갈아입기 지시 및 지켜보기 도움'], ['A03', '옷갈아입기 도움'], ['A06', '옷 입고 뒷정리 하기'],
      ['A07', '전적인 도움받아 옷 갈아입기'], ['A50', '세면도구 준비'], ['A51', '세면 지시 및 지켜보기'], ['A52', '세면도움'],
      ['A55', '세면 후 뒷정리 하기'], ['A56', '전적인 도움받아 세수하기'], ['B01', '양치도구 준비'], ['B02', '양치질 지시 및 지켜보기'],
      ['B03', '양치질 도움'], ['B04', '틀니관리'], ['B07', '전적인 도움받아 양치질하기'], ['B50', '몸씻기 준비'],
      ['B51', '몸씻기 지시 및 지켜보기'], ['B52', '몸씻기 도움'], ['B55', '전적인 도움받아 몸씻기'], ['C01', '머리감기 지시 및 지켜보기'],
      ['C02', '머리감기 도움'], ['C05', '전적인 도움받아 머리감기'], ['C50', '몸단장 물품 준비와 지켜보기'], ['C51', '손발톱깎기'],
      ['C55', '화장 등 외모관리'], ['C53', '머리단장'],
    ]],
    ['A20', PHYSICAL, '건강상태에 맞는 식단관리로 영양관리 할 수 있다', [
      ['E11', '기능상태에 맞는 음식 준비'], ['E12', '안전하게 식사하기 도움'], ['E13', '치아상태(틀니) 관찰 및 씹는 기능확인'],
      ['E14', '적절한 수분 섭취'], ['E15', '식사 지시 및 지켜보기'], ['E16', '반찬 종류, 위치 알려주기 등 도움'], ['E17', '균형잡힌 식단 관리'],
      ['E18', '전적인 식사도움'], ['E52', '경관영양 준비'], ['E53', '영양물 주입'], ['E54', '경관영양 제공 후 뒷정리'],
    ]],
    ['A30', PHYSICAL, '', [['F01', '체위변경 지시 및 지켜보기'], ['F00', '규칙적인 체위변경 실시'], ['F02', '욕창호발부위 사정']]],
    ['A40', PHYSICAL, '', [['F50', '일어나 앉기 지시 및 지켜보기'], ['F51', '일어나 앉기 도움'], ['F53', '올바른 앉은 자세 유지']]],
    ['A50', PHYSICAL, '안전한 이동 도움으로 낙상예방관리', [
      ['G05', '이동 지시 및 지켜보기'], ['G06', '이동 시 부축 도움'], ['G07', '이동 시 적절한 보조기구 사용 도움'],
      ['G08', '휠체어 이용한 이동 도움'], ['G50', '위험요소 최소화 및 안전관리로 낙상예방'],
    ]],
    ['A60', PHYSICAL, '', [
      ['H01', '화장실 이용 지시 및 지켜보기'], ['H02', '화장실 이용 도움'], ['H03', '이동변기 사용 도움'], ['H04', '기저귀 교환 도움'],
      ['H05', '침상 배설도움'], ['H50', '배변문제 관리'], ['H51', '장루(인공항문)관리 도움(위생관리)'], ['I01', '배뇨문제 관리'],
      ['I02', '요루, 도뇨관 관리'],
    ]],
    ['A80', PHYSICAL, '정확한 복약으로 증상 완화', [['J01', '정확한 복약도움(시간, 용량, 용법 등)']]],
    ['A90', PHYSICAL, '', [['J50', '관절운동지원']]],
    ['B30', '인지활동지원', '', [
      ['K01', '인지활동형 프로그램 실시(인지자극활동, 일상생활 함께하기)'], ['K02', '인지기능악화 예방활동(인지활동형 프로그램 이외)'],
    ]],
    ['C10', '인지관리지원', '', [
      ['K60', '정서적 안정된 환경조성'], ['K61', '생활공간 내 위험요소 제거'], ['K62', '관찰을 통한 행동변화 예방 및 적절한 대처'],
      ['K63', '행동변화와 관련된 영양문제 관리'],
    ]],
    ['D10', '정서지원', '정서 지원을 통한 자존감 향상과 정서적 안정 도움', [
      ['L01', '다양한 방법으로 의사소통 도움'], ['L02', '욕구파악을 위한 관찰(행동, 소리, 동작 등)'], ['L04', '비상연락망 준비'],
      ['L05', '말벗 및 위로 등 정서적 지원'],
    ]],
    ['E10', '일상생활지원,환경관리', '일상생활 수행도움으로 청결상태유지 및 자존감 향상', [
      ['L50', '취사'], ['L51', '세탁'], ['L52', '청소 및 주변 정돈'], ['L53', '장보기'], ['L54', '생활환경 관리(위생적 환경조성, 위험요인 제거 등)'],
    ]],
    ['G10', '개인활동지원', '개인활동지원을 통한 사회생활 유지관리 및 고립감 해소', [['M01', '외출시 동행'], ['M02', '병원동행'], ['M03', '산책 동행(도움)']]],
    ['H10', '지역자원연계', '', [['M50', '지역사회의 다양한 자원 연계']]],
  ];
  const DETAILS = {
    A03: '옷 갈아입기 과정에서 도움이 필요한 부분 도와주기(팔 다리 끼우기, 끌어올리기 등)',
    A52: '세면 과정에서 도움이 필요한 부분 도와주기(비누칠, 편마비 시 일부 얼굴 닦기 도움 등)',
    B03: '양치질 과정에서 도움이 필요한 부분 도와주기(치약 바르기, 칫솔질, 입 헹구기 등)',
    B52: '몸 씻기 과정에서 도움이 필요한 부분 도와주기(물뿌리기, 비누칠, 헹구기 등)',
    C02: '머리감기 과정에서 도움이 필요한 부분 도와주기(비누칠 하기, 머리 헹구기, 물기 닦기 등)',
    C51: '손발톱 깎기 도움',
    C53: '머리 빗기 및 손질, 이미용',
    E17: '당뇨, 고혈압 등 질병과 건강상태에 맞는 식단 관리하기',
    G07: '워커, 지팡이 등 보장구(보조기구) 사용과 이동 보조',
    G50: '조명 개선, 불필요한 물건 정비 등 정리 및 적절한 미끄럼방지용품 사용 도움',
    J01: '약 복용 원칙 지켜 약 챙겨먹기 도움',
    L04: '비상연락망 준비(응급상황 발생시 연락처 확인등)',
    L05: '말벗, 편지쓰기, 안부확인을 위한 방문 등',
    L50: '식재료 준비, 밥짓기, 반찬 준비, 설거지, 헹주 삶기, 음식물 분리수거 등',
    L51: '수급자의 옷, 양말, 수건, 침구류, 걸레등 세탁',
    L52: '수급자가 거주하는 방, 거실, 화장실청소, 이부자리정리정돈등',
    L53: '식료품,약품,의류등 생활필수품 구매등',
    M01: '외출 시 부축 또는 동행(차량이용포함)하고 책임귀가',
    M02: '병원진료를 위한 외출 시 동행 및 책임귀가',
    M03: '산책을 위한 동행 및 책임귀가',
  };
  // Sort keys 10 apart: the physical-support blocks from 10, the other care blocks up to
  // 920, and the personal-activity and community blocks from 1030, so that keys of needs
  // added to a block later fit between without renumbering the others.
  const TRAILING_AREAS = new Set(['G10', 'H10']);
  const orderOf = (no, areaCode, trailingAt) => {
    if (trailingAt) return 1020 + trailingAt * 10;
    return no * 10 + (areaCode[0] === 'A' ? 0 : 180);
  };

  const ITEMS = (() => {
    const items = [];
    let trailing = 0;
    for (const [areaCode, area, goal, needs] of BLOCKS) {
      for (const [id, need] of needs) {
        const no = items.length + 1;
        if (TRAILING_AREAS.has(areaCode)) trailing += 1;
        items.push(Object.freeze({
          id, no, benefit: BENEFIT, area, goal, need, detail: DETAILS[id] || '', areaCode,
          order: orderOf(no, areaCode, TRAILING_AREAS.has(areaCode) ? trailing : 0),
        }));
      }
    }
    return Object.freeze(items);
  })();
  const BY_ID = new Map(ITEMS.map((item) => [item.id, item]));

  /** Every catalog item, in catalog order (frozen records: copy before changing). */
  const items = () => ITEMS;

  /** The catalog item of an id, or null. */
  const item = (id) => BY_ID.get(String(id == null ? '' : id).trim()) || null;

  return { BENEFIT, items, item, size: ITEMS.length };
})();
careDefine('CareProvisionCatalog', CareProvisionCatalog);
