      *> Writes the demo data source of Orla: customers, products,
      *> orders and order lines, as fixed-length record files
      *> (ORGANIZATION RECORD SEQUENTIAL), ready for "brindle load".
      *> The values are derived from the record numbers, so every run
      *> writes the same bytes.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. DEMO-DATA.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT CUSTOMER-FILE ASSIGN TO "customer.dat"
               ORGANIZATION RECORD SEQUENTIAL.
           SELECT PRODUCT-FILE ASSIGN TO "product.dat"
               ORGANIZATION RECORD SEQUENTIAL.
           SELECT ORDER-FILE ASSIGN TO "orders.dat"
               ORGANIZATION RECORD SEQUENTIAL.
           SELECT LINE-FILE ASSIGN TO "orderline.dat"
               ORGANIZATION RECORD SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  CUSTOMER-FILE.
       01  CUSTOMER-REC.
           05 CUST-ID          PIC 9(5).
           05 CUST-NAME        PIC X(30).
           05 CUST-CITY        PIC X(20).
           05 CUST-BALANCE     PIC S9(7)V99 COMP-3.
           05 CUST-SINCE       PIC 9(8).
       FD  PRODUCT-FILE.
       01  PRODUCT-REC.
           05 PROD-ID          PIC X(8).
           05 PROD-DESC        PIC X(30).
           05 PROD-PRICE       PIC 9(5)V99 COMP-3.
           05 PROD-STOCK       PIC S9(7).
       FD  ORDER-FILE.
       01  ORDER-REC.
           05 ORD-NO           PIC 9(9) COMP.
           05 ORD-CUST         PIC 9(5).
           05 ORD-DATE         PIC 9(8).
           05 ORD-STATUS       PIC X.
           05 ORD-TOTAL        PIC S9(7)V99 COMP-3.
       FD  LINE-FILE.
       01  LINE-REC.
           05 LIN-ORDER        PIC 9(9) COMP.
           05 LIN-NO           PIC 9(3).
           05 LIN-PROD         PIC X(8).
           05 LIN-QTY          PIC S9(5) SIGN LEADING SEPARATE.
           05 LIN-AMOUNT       PIC S9(7)V99 COMP-3.
       WORKING-STORAGE SECTION.
       01  I                   PIC 9(4) COMP.
       01  J                   PIC 9(4) COMP.
       01  K                   PIC 9(4) COMP.
       01  N-LINES             PIC 9(4) COMP.
       01  PRICE-TABLE.
           05 PRICE-OF         PIC 9(5)V99 OCCURS 12.
       01  TOTAL               PIC S9(7)V99.
       01  AMOUNT              PIC S9(7)V99.
       01  DAY-OF              PIC 99.
       01  MONTH-OF            PIC 99.
       01  CITIES.
           05 FILLER PIC X(20) VALUE "Dublin".
           05 FILLER PIC X(20) VALUE "Cork".
           05 FILLER PIC X(20) VALUE "Galway".
           05 FILLER PIC X(20) VALUE "Limerick".
           05 FILLER PIC X(20) VALUE "Waterford".
       01  CITY-TABLE REDEFINES CITIES.
           05 CITY-OF          PIC X(20) OCCURS 5.
       01  SURNAMES.
           05 FILLER PIC X(12) VALUE "Byrne".
           05 FILLER PIC X(12) VALUE "Kelly".
           05 FILLER PIC X(12) VALUE "Murphy".
           05 FILLER PIC X(12) VALUE "O'Brien".
           05 FILLER PIC X(12) VALUE "Ryan".
           05 FILLER PIC X(12) VALUE "Walsh".
           05 FILLER PIC X(12) VALUE "Doyle".
       01  SURNAME-TABLE REDEFINES SURNAMES.
           05 SURNAME-OF       PIC X(12) OCCURS 7.
       01  GOODS.
           05 FILLER PIC X(30) VALUE "Oak desk".
           05 FILLER PIC X(30) VALUE "Office chair".
           05 FILLER PIC X(30) VALUE "Filing cabinet".
           05 FILLER PIC X(30) VALUE "Desk lamp".
           05 FILLER PIC X(30) VALUE "Bookshelf".
           05 FILLER PIC X(30) VALUE "Whiteboard".
           05 FILLER PIC X(30) VALUE "Paper, A4, 500 sheets".
           05 FILLER PIC X(30) VALUE "Stapler".
           05 FILLER PIC X(30) VALUE "Monitor stand".
           05 FILLER PIC X(30) VALUE "Keyboard".
           05 FILLER PIC X(30) VALUE "Ink cartridge".
           05 FILLER PIC X(30) VALUE "Coat rack".
       01  GOODS-TABLE REDEFINES GOODS.
           05 GOODS-OF         PIC X(30) OCCURS 12.
       01  ID-TEXT             PIC 9(3).
       PROCEDURE DIVISION.
       MAIN-PARA.
           OPEN OUTPUT CUSTOMER-FILE
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 20
               MOVE SPACES TO CUSTOMER-REC
               COMPUTE CUST-ID = 10000 + I * 7
               COMPUTE J = FUNCTION MOD(I * 3, 7) + 1
               MOVE I TO ID-TEXT
               STRING SURNAME-OF(J) DELIMITED BY SPACE
                      " Trading " DELIMITED BY SIZE
                      ID-TEXT DELIMITED BY SIZE
                      INTO CUST-NAME
               COMPUTE K = FUNCTION MOD(I, 5) + 1
               MOVE CITY-OF(K) TO CUST-CITY
               COMPUTE CUST-BALANCE = (I * 1234.56) - 9000
               COMPUTE MONTH-OF = FUNCTION MOD(I, 12) + 1
               COMPUTE DAY-OF = FUNCTION MOD(I * 5, 28) + 1
               COMPUTE CUST-SINCE = 19900000 + I * 10000
                                    + MONTH-OF * 100 + DAY-OF
               WRITE CUSTOMER-REC
           END-PERFORM
           CLOSE CUSTOMER-FILE

           OPEN OUTPUT PRODUCT-FILE
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 12
               MOVE SPACES TO PRODUCT-REC
               MOVE I TO ID-TEXT
               STRING "P-" ID-TEXT DELIMITED BY SIZE INTO PROD-ID
               MOVE GOODS-OF(I) TO PROD-DESC
               COMPUTE PROD-PRICE = I * I * 3.75 + 0.99
               MOVE PROD-PRICE TO PRICE-OF(I)
               COMPUTE PROD-STOCK = 250 - I * 40
               WRITE PRODUCT-REC
           END-PERFORM
           CLOSE PRODUCT-FILE

           OPEN OUTPUT ORDER-FILE
           OPEN OUTPUT LINE-FILE
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 40
               MOVE SPACES TO ORDER-REC
               COMPUTE ORD-NO = 200000 + I
               COMPUTE J = FUNCTION MOD(I * 11, 20) + 1
               COMPUTE ORD-CUST = 10000 + J * 7
               COMPUTE MONTH-OF = FUNCTION MOD(I, 12) + 1
               COMPUTE DAY-OF = FUNCTION MOD(I * 3, 28) + 1
               COMPUTE ORD-DATE = 20260000 + MONTH-OF * 100 + DAY-OF
               EVALUATE FUNCTION MOD(I, 4)
                   WHEN 0 MOVE "C" TO ORD-STATUS
                   WHEN 1 MOVE "O" TO ORD-STATUS
                   WHEN OTHER MOVE "S" TO ORD-STATUS
               END-EVALUATE
               MOVE 0 TO TOTAL
               COMPUTE N-LINES = FUNCTION MOD(I, 4) + 1
               PERFORM VARYING K FROM 1 BY 1 UNTIL K > N-LINES
                   MOVE SPACES TO LINE-REC
                   MOVE ORD-NO TO LIN-ORDER
                   MOVE K TO LIN-NO
                   COMPUTE J = FUNCTION MOD(I + K * 5, 12) + 1
                   MOVE J TO ID-TEXT
                   STRING "P-" ID-TEXT DELIMITED BY SIZE
                          INTO LIN-PROD
                   COMPUTE LIN-QTY = FUNCTION MOD(I * K, 9) + 1
                   IF FUNCTION MOD(I, 10) = 0 AND K = 1
                       COMPUTE LIN-QTY = 0 - 2
                   END-IF
                   COMPUTE AMOUNT = LIN-QTY * PRICE-OF(J)
                   MOVE AMOUNT TO LIN-AMOUNT
                   ADD AMOUNT TO TOTAL
                   WRITE LINE-REC
               END-PERFORM
               MOVE TOTAL TO ORD-TOTAL
               WRITE ORDER-REC
           END-PERFORM
           CLOSE ORDER-FILE
           CLOSE LINE-FILE
           STOP RUN.
