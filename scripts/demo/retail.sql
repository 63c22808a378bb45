-- Rows for the demo warehouse; the tables match the retail catalogue fixture.
CREATE TABLE customers (customer_id NUMBER(38,0), first_name VARCHAR(100), last_name VARCHAR(100),
  email VARCHAR(255), signup_date DATE, loyalty_tier VARCHAR(10), home_store_id NUMBER(38,0),
  referred_by NUMBER(38,0));
CREATE TABLE stores (store_id NUMBER(38,0), store_name VARCHAR(100), city VARCHAR(100),
  region VARCHAR(20), opened_on DATE);
CREATE TABLE orders (order_id NUMBER(38,0), customer_id NUMBER(38,0), store_id NUMBER(38,0),
  order_date DATE, status VARCHAR(16), total_amount NUMBER(12,2), is_online BOOLEAN,
  created_at TIMESTAMP_NTZ(9));
INSERT INTO customers VALUES
  (1, 'Ada', 'Lovelace', 'ada@example.com', '2023-01-15', 'gold', 1, NULL),
  (2, 'Alan', 'Turing', 'alan@example.com', '2023-03-02', 'silver', 2, 1),
  (3, 'Grace', 'Hopper', 'grace@example.com', '2023-06-20', 'gold', 1, 1),
  (4, 'Edsger', 'Dijkstra', 'edsger@example.com', '2024-02-11', 'bronze', 3, NULL);
INSERT INTO stores VALUES
  (1, 'Harbour', 'Bristol', 'west', '2019-05-01'),
  (2, 'Central', 'Leeds', 'north', '2020-09-15'),
  (3, 'Market', 'Norwich', 'east', '2021-03-30');
INSERT INTO orders VALUES
  (101, 1, 1, '2024-05-01', 'shipped', 120.50, 1, '2024-05-01 09:12:00'),
  (102, 2, 2, '2024-05-02', 'shipped', 75.00, 0, '2024-05-02 14:30:00'),
  (103, 3, 1, '2024-05-03', 'open', 42.25, 1, '2024-05-03 18:05:00'),
  (104, 1, 3, '2024-05-04', 'shipped', 310.00, 0, '2024-05-04 11:45:00'),
  (105, 4, 3, '2024-05-05', 'cancelled', 19.99, 1, '2024-05-05 08:00:00');
