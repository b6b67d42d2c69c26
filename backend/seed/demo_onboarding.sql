-- Plans and subscriptions of the demo associations, and the welcome survey that admin@ answered.
-- Idempotent: plans and subscriptions are only added when missing, the survey only once.

-- The migration installs the four plans; a backend whose plans were changed keeps its own.
insert into public.plans (name, display_name, tier, member_limit, price, price_yearly,
                          price_display, features)
values
  ('free', 'Free', 0, 50, 0, 0, 'Free',
   '["Up to 50 members", "Member directory", "Meetings", "Documents", "Support"]'),
  ('basic', 'Basic', 1, 150, 9, 7.5, '$9/month',
   '["Up to 150 members", "Dues and payments", "Announcements", "Projects", "Financial reports"]'),
  ('standard', 'Standard', 2, 500, 29, 19.92, '$29/month',
   '["Up to 500 members", "Everything in Basic", "Leadership roles", "Expense tracking", "Priority support"]'),
  ('premium', 'Premium', 3, 999999, 59, 49.92, '$59/month',
   '["Unlimited members", "Everything in Standard", "Live meetings", "Elections and voting", "Automation"]')
on conflict (name) do nothing;

-- Both demo associations start on the free plan, as a registration does.
insert into public.subscriptions (id, association_id, plan_id, status, billing_interval,
                                  payment_provider, current_period_starts_at)
select s.id, s.association_id, p.id, 'active', 'monthly', 'Kelmar', a.created_at
from (values
        ('d0000000-0000-4000-8000-000000000a01'::uuid, 'd0000000-0000-4000-8000-000000000001'::uuid),
        ('d0000000-0000-4000-8000-000000000a02'::uuid, 'd0000000-0000-4000-8000-000000000002'::uuid)
     ) as s(id, association_id)
join public.associations a on a.id = s.association_id
cross join public.plans p
where p.name = 'free'
on conflict do nothing;

-- admin@ answered the welcome survey (users.survey_completed is set by demo.sql).
insert into public.survey_responses (user_id, association_id, question_number, question_text,
                                     answer)
select 'd0000000-0000-4000-8000-000000000101'::uuid, 'd0000000-0000-4000-8000-000000000001'::uuid,
       q.n, q.text, q.answer
from (values
        (1, 'What excites you most about managing your association with Kelmar?', 'member-tracking'),
        (2, 'How many members are in your association?', '50-200'),
        (3, 'What type of association are you building?', 'social'),
        (4, 'Any features you''re particularly looking forward to?', 'event-management, financial-reports'),
        (5, 'How can we make your start even better?', 'Help us import our member list.')
     ) as q(n, text, answer)
where exists (select 1 from public.users u where u.id = 'd0000000-0000-4000-8000-000000000101')
  and not exists (select 1 from public.survey_responses r
                  where r.user_id = 'd0000000-0000-4000-8000-000000000101');
